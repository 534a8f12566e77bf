#pragma once

// What the end-to-end tests of tessavore-render share: scratch folders, running the real binary,
// writing and reading audio files, and the check that a refused run leaves every file as it was.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rendertest
{
//==============================================================================
/** A fresh folder per test, removed with everything in it afterwards. */
class ScratchFolder
{
public:
    ScratchFolder() { EXPECT_TRUE (folder.getFile().createDirectory().wasOk()); }

    juce::File operator/ (const juce::String& name) const { return folder.getFile().getChildFile (name); }
    const juce::File& get() const noexcept { return folder.getFile(); }

    /** Every entry, hidden ones included, as sorted names. */
    juce::StringArray listing() const
    {
        juce::StringArray names;

        for (const auto& entry : get().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (entry.getFileName());

        names.sort (false);
        return names;
    }

private:
    juce::TemporaryFile folder;
};

struct RunResult
{
    int exitCode = -1;
    juce::String out;
    juce::String err;
};

/** Starts tessavore-render in workingDirectory with stdout and stderr going to the given files,
    and returns its process id. A file size limit makes every write past it fail, as on a full
    disk. */
inline pid_t startRender (const juce::StringArray& arguments,
                          const juce::File& workingDirectory,
                          const juce::File& stdoutFile,
                          const juce::File& stderrFile,
                          std::optional<rlim_t> fileSizeLimit = {})
{
    std::vector<std::string> storage { TESSAVORE_RENDER_PATH };

    for (const auto& argument : arguments)
        storage.push_back (argument.toStdString());

    std::vector<char*> argv;

    for (auto& argument : storage)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    const auto directory = workingDirectory.getFullPathName().toStdString();
    const auto outPath = stdoutFile.getFullPathName().toStdString();
    const auto errPath = stderrFile.getFullPathName().toStdString();

    const auto child = ::fork();

    if (child == 0)
    {
        const auto outFd = ::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const auto errFd = ::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        if (outFd < 0 || errFd < 0 || ::chdir (directory.c_str()) != 0 || ::dup2 (outFd, STDOUT_FILENO) < 0 || ::dup2 (errFd, STDERR_FILENO) < 0)
            ::_exit (127);

        if (fileSizeLimit.has_value())
        {
            // Ignored, the signal turns into failing writes (EFBIG), and stays ignored across exec.
            ::signal (SIGXFSZ, SIG_IGN);
            const rlimit limit { *fileSizeLimit, *fileSizeLimit };

            if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
                ::_exit (127);
        }

        ::execv (argv[0], argv.data());
        ::_exit (127);
    }

    return child;
}

/** The exit code of a started render, once it has ended; -1 if it did not exit normally. */
inline int waitForExit (pid_t child)
{
    int status = 0;
    return child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

/** Runs tessavore-render in workingDirectory; stdout and stderr are captured outside it. */
inline RunResult runRender (const juce::StringArray& arguments, const juce::File& workingDirectory, std::optional<rlim_t> fileSizeLimit = {})
{
    const juce::TemporaryFile outCapture, errCapture;
    RunResult result;
    result.exitCode = waitForExit (startRender (arguments, workingDirectory, outCapture.getFile(), errCapture.getFile(), fileSizeLimit));
    result.out = outCapture.getFile().loadFileAsString();
    result.err = errCapture.getFile().loadFileAsString();
    return result;
}

/** Runs another program (sox, lame) to its end; false if it is missing or fails. */
inline bool runTool (const juce::String& program, const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    auto commandLine = arguments;
    commandLine.insert (0, program);

    if (program.isEmpty() || ! process.start (commandLine, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;

    process.readAllProcessOutput(); // warnings, such as sox's about dither, are no failure
    return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
}

/** sox and lame, where the build found them; empty otherwise. */
inline const juce::String soxPath { TESSAVORE_SOX_PATH };
inline const juce::String lamePath { TESSAVORE_LAME_PATH };

//==============================================================================
enum class FileType
{
    wav,
    aiff
};

inline void writeAudio (const juce::File& file, FileType type, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> format;

    if (type == FileType::wav)
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();

    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

struct AudioFile
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
    juce::String formatName;
};

inline AudioFile readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    AudioFile result;

    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return result;
    }

    result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    result.isFloat = reader->usesFloatingPointData;
    result.formatName = reader->getFormatName();
    return result;
}

/** Sine left and cosine right at one frequency: the band outputs at the band's centre are Q times
    the inputs, so the detector's per-sample RMS of the pair is constant. */
inline juce::AudioBuffer<float> makeSineCosinePair (int numSamples, double sampleRate, double frequency, double amplitude)
{
    juce::AudioBuffer<float> pair (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        pair.setSample (0, i, static_cast<float> (amplitude * std::sin (phase)));
        pair.setSample (1, i, static_cast<float> (amplitude * std::cos (phase)));
    }

    return pair;
}

/** A busy test signal: two sines and noise, reaching past full scale so the clipper works. */
inline juce::AudioBuffer<float> makeBusySignal (int numChannels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    juce::Random random (42);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            const auto value = 1.1 * std::sin (juce::MathConstants<double>::twoPi * (220.0 + 110.0 * channel) * t)
                               + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 1200.0 * t)
                               + 0.1 * (random.nextDouble() * 2.0 - 1.0);
            audio.setSample (channel, i, static_cast<float> (value));
        }

    return audio;
}

//==============================================================================
/** A bad invocation: what to put in the folder, the arguments, and what must come back. */
struct BadCase
{
    const char* name;
    std::function<void (const ScratchFolder&)> setUp;
    juce::StringArray arguments;
    int exitCode;
    juce::StringArray messageWords;
};

inline void writeInput (const ScratchFolder& folder)
{
    writeAudio (folder / "in.wav", FileType::wav, makeBusySignal (2, 2048, 44100.0), 44100.0, 16);
}

inline void expectRefusedWithoutTrace (const BadCase& c, std::optional<rlim_t> fileSizeLimit = {})
{
    {
        SCOPED_TRACE (c.name);
        const ScratchFolder folder;
        c.setUp (folder);

        const auto before = folder.listing();
        std::map<juce::String, juce::MemoryBlock> contents;

        for (const auto& name : before)
            (folder / name).loadFileAsData (contents[name]);

        const auto result = runRender (c.arguments, folder.get(), fileSizeLimit);

        EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
        EXPECT_TRUE (result.out.isEmpty()) << result.out;
        EXPECT_TRUE (result.err.startsWith ("tessavore-render: ")) << result.err;
        EXPECT_TRUE (result.err.endsWith ("\n") && result.err.trimEnd().indexOfChar ('\n') < 0) << "one line: " << result.err;

        for (const auto& word : c.messageWords)
            EXPECT_TRUE (result.err.contains (word)) << "'" << word << "' missing in: " << result.err;

        EXPECT_EQ (folder.listing(), before) << "nothing created or removed, temporary files included";

        for (const auto& [name, data] : contents)
        {
            juce::MemoryBlock now;
            (folder / name).loadFileAsData (now);
            EXPECT_TRUE (now == data) << name << " changed";
        }
    }
}

inline void runBadCases (const std::vector<BadCase>& cases)
{
    for (const auto& c : cases)
        expectRefusedWithoutTrace (c);
}

} // namespace rendertest
