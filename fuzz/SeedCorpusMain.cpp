// tessavore-fuzz-seeds: writes the seed corpora of the in-process fuzz targets from real data.
//
//     tessavore-fuzz-seeds OUTPUT_FOLDER DEMO_WAV [STATE_FILE...]
//
// fuzz_processor_state gets the processor's own getStateInformation at its defaults and at
// other settings; fuzz_render_state_file gets the same states written by the renderer's state
// writer, plus the state files given (saved by tessavore-render --save-state);
// fuzz_render_input gets the start of DEMO_WAV (tessavore-demo-signal's loop) written by JUCE
// as WAV and AIFF in every sample format they offer, some with metadata chunks.

#include <core/OfflineRenderer.h>
#include <state/StateFile.h>

#include <iostream>

namespace
{
// The four values are in plain units, not 0..1; stateFor() converts them. Their order here is the
// order the rows of the table below are filled in.
struct Setting
{
    const char* name;
    float frequency, q, parallelAmount, saturation;
};

// Defaults, both ends of every range, and settings in between.
using namespace tessavore::parameters;
// Each name becomes a file stem in both state folders, so names have to differ or a later row
// replaces an earlier seed. The name "defaults" is also matched in stateFor(), so renaming that
// row changes how its state is made.
constexpr Setting settings[] {
    { "defaults", frequency.defaultValue, q.defaultValue, parallelAmount.defaultValue, saturation.defaultValue },
    { "low-band", 80.0f, 0.5f, 100.0f, 25.0f },
    { "range-tops", frequency.end, q.end, parallelAmount.end, saturation.end },
    { "range-bottoms", frequency.start, q.start, parallelAmount.start, saturation.start },
    { "presence", 3150.0f, 2.75f, 60.5f, 0.01f },
};

// Builds a new processor for each setting, so no value carries over from one seed to the next, and
// returns the blob it saves.
juce::MemoryBlock stateFor (const Setting& setting)
{
    TessavoreAudioProcessor processor;
    // setValueNotifyingHost() takes a normalised value, so the plain one goes through the
    // parameter's own range first; the range's end, for example, becomes 1.
    const auto set = [&processor] (const char* id, float plain)
    {
        auto* parameter = processor.parameterState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };

    // The "defaults" row sets nothing: its blob is what a newly built processor saves, and its
    // numbers in the table are not read.
    if (juce::String (setting.name) != "defaults")
    {
        set (tessavore::parameters::frequency.id, setting.frequency);
        set (tessavore::parameters::q.id, setting.q);
        set (tessavore::parameters::parallelAmount.id, setting.parallelAmount);
        set (tessavore::parameters::saturation.id, setting.saturation);
    }

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// A folder that already exists counts as success, so the tool can be run again over its own
// output. A failure throws and ends the run in main().
juce::File targetFolder (const juce::File& output, const char* target)
{
    const auto folder = output.getChildFile (target);

    if (! folder.createDirectory().wasOk())
        throw std::runtime_error ("cannot create " + folder.getFullPathName().toStdString());

    return folder;
}

void writeStates (const juce::File& output, const juce::StringArray& stateFiles)
{
    const auto processorFolder = targetFolder (output, "fuzz_processor_state");
    const auto renderFolder = targetFolder (output, "fuzz_render_state_file");

    for (const auto& setting : settings)
    {
        const auto blob = stateFor (setting);

        if (! processorFolder.getChildFile (juce::String (setting.name) + ".state").replaceWithData (blob.getData(), blob.getSize()))
            throw std::runtime_error ("cannot write a processor state");

        tessavore::render::saveState (blob, renderFolder.getChildFile (juce::String (setting.name) + ".tsvstate"), true);
    }

    for (const auto& path : stateFiles)
    {
        // juce::File wants an absolute path; main() has already resolved these against the working
        // directory.
        const juce::File file (path);

        // The prefix keeps a given file called, say, "low-band.tsvstate" from replacing the seed
        // generated above. Two given files with the same name still share one target, and the
        // later one stays.
        if (! file.copyFileTo (renderFolder.getChildFile ("saved-" + file.getFileName())))
            throw std::runtime_error ("cannot copy " + path.toStdString());
    }
}

//==============================================================================
struct AudioSeed
{
    const char* name;
    bool aiff;
    int channels;
    double sampleRate;
    int bits;
    bool withMetadata;
};

// Channels stay at 1 or 2, because writeAudio() holds a two-channel excerpt.
constexpr AudioSeed audioSeeds[] {
    { "wav-8-mono", false, 1, 22050.0, 8, false },
    { "wav-16-stereo", false, 2, 44100.0, 16, false },
    { "wav-24-mono-metadata", false, 1, 48000.0, 24, true },
    { "wav-32f-stereo", false, 2, 96000.0, 32, false },
    { "aiff-8-stereo", true, 2, 22050.0, 8, false },
    { "aiff-16-mono-metadata", true, 1, 44100.0, 16, true },
    { "aiff-24-stereo", true, 2, 48000.0, 24, false },
    { "aiff-24-mono-88k", true, 1, 88200.0, 24, false },
};

// Enough frames for several reads, few enough to keep each seed to a few kilobytes.
constexpr int framesPerSeed = 300;

juce::StringPairArray metadataFor (bool aiff)
{
    // A fixed time, so that the seeds come out the same on every run.
    const juce::Time recorded (2024, 0, 1, 12, 0);
    // The broadcast-extension fields belong to WAV alone, so AIFF starts from an empty set; the
    // keys below go to both.
    auto metadata = aiff ? juce::StringPairArray() : juce::WavAudioFormat::createBWAVMetadata ("TESSAVORE seed", "quillastro", "seed", recorded, 0, "");

    // Each Num... entry states how many indexed groups follow, so a second cue needs Cue1... keys
    // and a count of 2. The label refers to its cue by identifier 1, and the cue at 64 and the
    // loop from 16 to 256 lie inside the 300 frames written.
    metadata.set ("NumCuePoints", "1");
    metadata.set ("Cue0Identifier", "1");
    metadata.set ("Cue0Offset", "64");
    metadata.set ("NumCueLabels", "1");
    metadata.set ("CueLabel0Identifier", "1");
    metadata.set ("CueLabel0Text", "hit");
    metadata.set ("MidiUnityNote", "60");
    metadata.set ("NumSampleLoops", "1");
    metadata.set ("Loop0Identifier", "0");
    metadata.set ("Loop0Type", "0");
    metadata.set ("Loop0Start", "16");
    metadata.set ("Loop0End", "256");
    return metadata;
}

// Takes one short excerpt of the demo and writes it once per row of audioSeeds. The samples are
// not resampled: a row's rate only goes into the header.
void writeAudio (const juce::File& output, const juce::File& demo)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (demo));

    if (reader == nullptr)
        throw std::runtime_error ("cannot read " + demo.getFullPathName().toStdString());

    juce::AudioBuffer<float> excerpt (2, framesPerSeed);
    // Starts a quarter of a second in: at 44100 Hz that is frame 11025. A mono demo fills both
    // channels of the excerpt.
    reader->read (&excerpt, 0, framesPerSeed, reader->sampleRate > 0.0 ? static_cast<juce::int64> (reader->sampleRate) / 4 : 0, true, true);

    const auto folder = targetFolder (output, "fuzz_render_input");

    for (const auto& seed : audioSeeds)
    {
        std::unique_ptr<juce::AudioFormat> format;

        if (seed.aiff)
            format = std::make_unique<juce::AiffAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();

        const auto file = folder.getChildFile (juce::String (seed.name) + (seed.aiff ? ".aiff" : ".wav"));
        // An output stream on an existing file starts at its end, so without this a second run
        // would append to the old seed.
        file.deleteFile();
        auto stream = file.createOutputStream();

        if (stream == nullptr)
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

        const auto metadata = seed.withMetadata ? metadataFor (seed.aiff) : juce::StringPairArray();
        // The writer gets a bare pointer because it takes over the stream only if it is created.
        // On null, for a format, rate or depth it does not support, the unique_ptr still owns the
        // stream and closes it.
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), seed.sampleRate, static_cast<unsigned int> (seed.channels), seed.bits, metadata, 0));

        if (writer == nullptr)
            throw std::runtime_error ("no writer for " + std::string (seed.name));

        stream.release(); // now owned by the writer

        // A mono writer takes the first channel of the excerpt. The writer's destructor, at the
        // end of each pass, completes the header with the final length.
        if (! writer->writeFromAudioSampleBuffer (excerpt, 0, framesPerSeed))
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    }
}
} // namespace

int main (int argc, char* argv[])
{
    // Declared first so that JUCE is running before any processor is built and is shut down after
    // the last one is gone.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (argc < 3)
    {
        std::cerr << "usage: tessavore-fuzz-seeds OUTPUT_FOLDER DEMO_WAV [STATE_FILE...]\n";
        return 2;
    }

    // Relative arguments are resolved here; getChildFile() leaves an absolute path as it is.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::StringArray stateFiles;

    for (int i = 3; i < argc; ++i)
        stateFiles.add (cwd.getChildFile (argv[i]).getFullPathName());

    try
    {
        // States come before audio, so an unreadable demo ends the run with exit code 1 but leaves
        // the state seeds on disk.
        const auto output = cwd.getChildFile (argv[1]);
        writeStates (output, stateFiles);
        writeAudio (output, cwd.getChildFile (argv[2]));
    }
    catch (const std::exception& e)
    {
        std::cerr << "tessavore-fuzz-seeds: " << e.what() << "\n";
        return 1;
    }
    catch (const tessavore::render::RenderFailure& failure)
    {
        std::cerr << "tessavore-fuzz-seeds: " << failure.message << "\n";
        return 1;
    }

    return 0;
}
