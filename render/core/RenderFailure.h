#pragma once

#include <juce_core/juce_core.h>

namespace tessavore::render
{
/** Process exit codes of tessavore-render; each kind of failure has its own. */
enum class ExitCode : int
{
    success = 0,
    internalError = 1,
    usage = 2,
    parameterOutOfRange = 3,
    unreadableInput = 4,
    unsupportedChannelCount = 5,
    badStateFile = 6,
    outputRefused = 7,
    writeFailed = 8,
    badAutomationFile = 9,
    interrupted = 130
};

/** Why a render stopped: the exit code and a one-line message for stderr. */
struct RenderFailure
{
    ExitCode code;
    juce::String message;
};

/** A path as messages show it: in single quotes. */
inline juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

/** What each exit code means, as --help and the man page list it (docs/RENDER.md too). */
struct ExitCodeMeaning
{
    ExitCode code;
    const char* meaning;
};

inline constexpr ExitCodeMeaning exitCodeMeanings[] {
    { ExitCode::success, "success" },
    { ExitCode::internalError, "internal error (a bug; please report it)" },
    { ExitCode::usage, "bad command line: unknown option, missing or non-numeric value, bad --block, --bit-depth, --quality, --format or --jobs, a batch option without --out-dir, an output extension that no format writes, or a --bit-depth the output's format cannot hold" },
    { ExitCode::parameterOutOfRange, "parameter value outside its range" },
    { ExitCode::unreadableInput, "input audio missing, unreadable, truncated or damaged, of a sample format that is not read (such as 64-bit float), or not WAV, AIFF, FLAC, Ogg Vorbis or MP3" },
    { ExitCode::unsupportedChannelCount, "input has more than two channels" },
    { ExitCode::badStateFile, "state or preset file missing, unreadable or malformed, or no factory preset of that name" },
    { ExitCode::outputRefused, "output refused: it is the input, already exists (without --overwrite), or two outputs collide" },
    { ExitCode::writeFailed, "an output could not be written (missing folder, a file where a folder should be, no permission, disk full), or the --out-dir folder could not be created" },
    { ExitCode::badAutomationFile, "automation file missing, unreadable or malformed (the message names the line)" },
    { ExitCode::interrupted, "interrupted (SIGINT or SIGTERM); no output was written" },
};

inline constexpr const char* batchExitCodeRule = "A batch (--out-dir) exits with the worst of its files' codes: 130, then 1, then the highest.";
} // namespace tessavore::render
