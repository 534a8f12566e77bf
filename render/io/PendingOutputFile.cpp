/*
 * Creates a uniquely named temporary file next to the target, and later moves it there or deletes
 * it. The constructor checks the folder and creates the file, so an unusable path fails before any
 * audio is written. Callers fill the temporary file, close it and call commit() once. The
 * committed flag links commit() to the destructor, which deletes the temporary file as long as the
 * flag is unset.
 */
#include "io/PendingOutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tessavore::render
{
namespace
{
// Keeps the target's extension and puts a dot in front: "mix.flac" becomes something like
// ".mix_temp1a2b3c4d.flac". The folder must already exist; it is not created.
juce::File createTemporarySibling (const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    // The nearest part of the path that exists: a file there is the real mistake.
    auto existing = folder;

    // Stops at the root, which is its own parent. For "/a/b/c/mix.wav" where "/a/b" is a file, it
    // stops at "/a/b", and the message can name that instead of a missing folder.
    while (! existing.exists() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    if (existing.existsAsFile())
        throw RenderFailure { ExitCode::writeFailed, "cannot write '" + target.getFullPathName() + "': '" + existing.getFullPathName() + "' is a file, not a folder" };

    if (! folder.isDirectory())
        throw RenderFailure { ExitCode::writeFailed, "cannot write '" + target.getFullPathName() + "': the folder '" + folder.getFullPathName() + "' does not exist; create it first" };

    // Hidden, and unique per run, so concurrent renders into one folder never share it.
    const auto file = folder.getNonexistentChildFile ("." + target.getFileNameWithoutExtension() + "_temp"
                                                          + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()),
                                                      target.getFileExtension(),
                                                      false);

    // Creating the file at once reserves the name and shows early whether the folder can be
    // written to.
    if (! file.create().wasOk())
        throw RenderFailure { ExitCode::writeFailed, "cannot create a file in '" + folder.getFullPathName() + "' (is it writable?)" };

    return file;
}

// Describes the current errno, which holds the reason for a failed system call only until another
// call overwrites it.
juce::String systemError()
{
    return std::strerror (errno);
}
} // namespace

// If creating the temporary file throws, the destructor does not run, and there is no file to
// delete.
PendingOutputFile::PendingOutputFile (const juce::File& targetToWrite)
    : target (targetToWrite),
      temporaryFile (createTemporarySibling (targetToWrite))
{
}

PendingOutputFile::~PendingOutputFile()
{
    if (! committed)
        temporaryFile.deleteFile();
}

// Uses rename() to replace a target, and link() to refuse an existing one in a single step, with a
// check and rename where linking fails for another reason.
void PendingOutputFile::commit (bool overwrite)
{
    jassert (! committed);
    // The paths are kept in locals because the raw pointers below point into their storage.
    const auto fromPath = temporaryFile.getFullPathName();
    const auto toPath = target.getFullPathName();
    const auto* from = fromPath.toRawUTF8();
    const auto* to = toPath.toRawUTF8();

    if (overwrite)
    {
        // On POSIX, rename() replaces an existing target atomically, so readers see either the old
        // file or the whole new one.
        if (std::rename (from, to) != 0)
            throw RenderFailure { ExitCode::writeFailed, "cannot move the finished output onto '" + target.getFullPathName() + "': " + systemError() };
    }
    else if (::link (from, to) == 0)
    {
        // A hard link fails if the target exists, so a file that appeared meanwhile survives.
        ::unlink (from);
    }
    else if (errno == EEXIST)
    {
        // The flag stays unset on this path, so the destructor deletes the finished temporary
        // file.
        throw RenderFailure { ExitCode::outputRefused, "'" + target.getFullPathName() + "' appeared while rendering; nothing was replaced (use --overwrite to replace it)" };
    }
    else
    {
        // File systems without hard links: check, then rename.
        if (target.exists())
            throw RenderFailure { ExitCode::outputRefused, "'" + target.getFullPathName() + "' appeared while rendering; nothing was replaced (use --overwrite to replace it)" };

        if (std::rename (from, to) != 0)
            throw RenderFailure { ExitCode::writeFailed, "cannot move the finished output onto '" + target.getFullPathName() + "': " + systemError() };
    }

    // Reached only once the output is at the target; each throw above leaves the flag unset.
    committed = true;
}
} // namespace tessavore::render
