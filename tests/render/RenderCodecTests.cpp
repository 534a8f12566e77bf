// FLAC, Ogg Vorbis and MP3 through the real tessavore-render. The compressed files are made and
// decoded by other programs (sox with libFLAC and libvorbis, lame), not by the renderer's own
// JUCE codecs, so a fault in how the renderer drives its codecs cannot hide behind itself.

#include "RenderHarness.h"

namespace
{
using namespace rendertest;

const auto& sox = soxPath;
const auto& lame = lamePath;

/** Decodes any file sox reads into 32-bit float samples. */
AudioFile decodeWithSox (const juce::File& file)
{
    const auto decoded = file.getSiblingFile (file.getFileNameWithoutExtension() + "-decoded.wav");
    EXPECT_TRUE (runTool (sox, { file.getFullPathName(), "-e", "floating-point", "-b", "32", decoded.getFullPathName() })) << file.getFullPathName();
    auto audio = readAudio (decoded);
    decoded.deleteFile();
    return audio;
}

/** Tonal programme, well inside full scale: what lossy codecs are made for. */
juce::AudioBuffer<float> makeTonalSignal (int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> audio (2, numSamples);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            const auto swell = 0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 1.5 * t);
            audio.setSample (channel,
                             i,
                             static_cast<float> (0.3 * std::sin (juce::MathConstants<double>::twoPi * (220.0 + 110.0 * channel) * t)
                                                 + 0.2 * swell * std::sin (juce::MathConstants<double>::twoPi * 1200.0 * t)));
        }

    return audio;
}

/** Each output sample of a render with --parallel 0 is tanh(0.95 x) / 0.95 of its input x. */
juce::AudioBuffer<float> softClipped (juce::AudioBuffer<float> audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (channel, i, static_cast<float> (std::tanh (0.95 * audio.getSample (channel, i)) / 0.95));

    return audio;
}

/** Signal-to-error ratio in dB of actual against reference, actual shifted by lag samples. */
double snrDb (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& actual, int lag = 0)
{
    double signal = 0.0, error = 0.0;
    const auto length = std::min (reference.getNumSamples(), actual.getNumSamples() - lag);

    for (int channel = 0; channel < reference.getNumChannels(); ++channel)
        for (int i = 0; i < length; ++i)
        {
            const auto r = static_cast<double> (reference.getSample (channel, i));
            const auto e = static_cast<double> (actual.getSample (channel, i + lag)) - r;
            signal += r * r;
            error += e * e;
        }

    return 10.0 * std::log10 (signal / std::max (error, 1.0e-30));
}

/** Largest difference between two renders, sample by sample. */
double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    EXPECT_EQ (a.getNumChannels(), b.getNumChannels());
    EXPECT_EQ (a.getNumSamples(), b.getNumSamples());
    double largest = 0.0;

    for (int channel = 0; channel < std::min (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = std::max (largest, std::abs (static_cast<double> (a.getSample (channel, i)) - b.getSample (channel, i)));

    return largest;
}

constexpr double sampleRate = 48000.0;
constexpr int numSamples = 96000;

class RenderCodecs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (sox.isEmpty() || lame.isEmpty())
            GTEST_SKIP() << "sox and lame are needed (scripts/setup.sh --with-test-tools installs them)";

        reference = makeTonalSignal (numSamples, sampleRate);
        writeAudio (folder / "ref.wav", FileType::wav, reference, sampleRate, 24);
        reference = readAudio (folder / "ref.wav").audio; // as the 24-bit file holds it
    }

    /** Renders and reads the result back; the renderer must succeed and leave no temporary file. */
    AudioFile render (const juce::StringArray& arguments, const juce::String& output)
    {
        auto withOutput = arguments;
        withOutput.insert (1, output);
        const auto result = runRender (withOutput, folder.get());
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_FALSE (folder.listing().joinIntoString (" ").contains ("_temp")) << folder.listing().joinIntoString (" ");
        return output.endsWith (".wav") ? readAudio (folder / output) : decodeWithSox (folder / output);
    }

    ScratchFolder folder;
    juce::AudioBuffer<float> reference;
};

TEST_F (RenderCodecs, FlacRoundTripsLosslessly)
{
    // In: sox's FLAC of the 24-bit reference reads back sample for sample, so with nothing of the
    // band mixed in the output is the soft clipper applied to the reference itself.
    ASSERT_TRUE (runTool (sox, { (folder / "ref.wav").getFullPathName(), (folder / "in.flac").getFullPathName() }));
    const auto fromFlac = render ({ "in.flac", "--parallel", "0", "--bit-depth", "32f" }, "from-flac.wav");
    EXPECT_LE (largestDifference (fromFlac.audio, softClipped (reference)), 4.0 * std::numeric_limits<float>::epsilon());

    // Out: a 24-bit FLAC holds the float render to within one 24-bit step.
    const auto asFloat = render ({ "ref.wav", "--bit-depth", "32f", "--saturation", "30" }, "float.wav");
    const auto asFlac = render ({ "ref.wav", "--saturation", "30" }, "out.flac");
    EXPECT_LE (largestDifference (asFlac.audio, asFloat.audio), 1.0 / (1 << 23) + 1.0e-9);

    const auto as16BitFlac = render ({ "ref.wav", "--saturation", "30", "--bit-depth", "16" }, "out16.flac");
    EXPECT_LE (largestDifference (as16BitFlac.audio, asFloat.audio), 1.0 / (1 << 15) + 1.0e-9);
    EXPECT_GT (largestDifference (as16BitFlac.audio, asFloat.audio), 1.0 / (1 << 20)) << "the 16-bit file really is 16-bit";
}

TEST_F (RenderCodecs, OggVorbisRoundTripsWithinItsCodingNoise)
{
    ASSERT_TRUE (runTool (sox, { (folder / "ref.wav").getFullPathName(), "-C", "6", (folder / "in.ogg").getFullPathName() }));
    const auto fromOgg = render ({ "in.ogg", "--parallel", "0", "--bit-depth", "32f" }, "from-ogg.wav");
    ASSERT_EQ (fromOgg.audio.getNumSamples(), numSamples) << "Vorbis keeps the exact length";
    EXPECT_GT (snrDb (softClipped (reference), fromOgg.audio), 35.0);

    const auto asFloat = render ({ "ref.wav", "--bit-depth", "32f" }, "float.wav");
    const auto low = render ({ "ref.wav", "--quality", "1" }, "low.ogg");
    const auto high = render ({ "ref.wav", "--quality", "8" }, "high.ogg");
    ASSERT_EQ (high.audio.getNumSamples(), numSamples);
    EXPECT_GT (snrDb (asFloat.audio, low.audio), 28.0);
    EXPECT_GT (snrDb (asFloat.audio, high.audio), 35.0);
    EXPECT_GT (snrDb (asFloat.audio, high.audio), snrDb (asFloat.audio, low.audio) + 3.0) << "--quality reaches the encoder";
    EXPECT_GT ((folder / "high.ogg").getSize(), (folder / "low.ogg").getSize() * 5 / 4);
    std::cout << "Ogg Vorbis in at -C 6: SNR " << snrDb (softClipped (reference), fromOgg.audio) << " dB; out at --quality 1: "
              << snrDb (asFloat.audio, low.audio) << " dB, at --quality 8: " << snrDb (asFloat.audio, high.audio) << " dB\n";
}

TEST_F (RenderCodecs, Mp3InputsComeOutInTimeWithoutTheEncodersDelayAndPadding)
{
    // lame records its delay and padding in the file's first frame; the render must start on the
    // first encoded sample and be as long as what was encoded, at MPEG-1 and MPEG-2 rates
    // (frames of 1152 and 576 samples), constant and variable bit rates. Without that header
    // (-t) the file reads as the decoder gives it: late by lame's 576 samples and the decoder's
    // 529, and long by the padding to whole frames.
    const struct
    {
        const char* name;
        double rate;
        int length;
        juce::StringArray lameOptions;
        int expectedLength, expectedDelay;
    } cases[] {
        { "44.1 kHz, 192 kbit/s", 44100.0, 44100, { "-b", "192" }, 44100, 0 },
        { "22.05 kHz (MPEG-2), 64 kbit/s", 22050.0, 30000, { "-b", "64" }, 30000, 0 },
        { "48 kHz, variable bit rate", 48000.0, 50000, { "-V", "2" }, 50000, 0 },
        { "44.1 kHz without the LAME header", 44100.0, 44100, { "-b", "192", "-t" }, 46080, 1105 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto signal = makeTonalSignal (c.length, c.rate);
        (folder / "mp3-ref.wav").deleteFile(); // the writer would append to it
        writeAudio (folder / "mp3-ref.wav", FileType::wav, signal, c.rate, 24);
        const auto written = readAudio (folder / "mp3-ref.wav").audio;

        auto lameArguments = juce::StringArray { "--quiet" };
        lameArguments.addArray (c.lameOptions);
        lameArguments.addArray ({ (folder / "mp3-ref.wav").getFullPathName(), (folder / "in.mp3").getFullPathName() });
        ASSERT_TRUE (runTool (lame, lameArguments));

        const auto fromMp3 = render ({ "in.mp3", "--parallel", "0", "--bit-depth", "32f", "--overwrite" }, "from-mp3.wav");
        EXPECT_EQ (fromMp3.audio.getNumSamples(), c.expectedLength);

        // The lag at which the render matches the soft-clipped original best.
        const auto expected = softClipped (written);
        auto bestLag = 0;

        for (int lag = 0; lag < 1500; ++lag)
            if (snrDb (expected, fromMp3.audio, lag) > snrDb (expected, fromMp3.audio, bestLag))
                bestLag = lag;

        EXPECT_EQ (bestLag, c.expectedDelay);
        EXPECT_GT (snrDb (expected, fromMp3.audio, bestLag), 20.0);
        std::cout << c.name << ": SNR " << snrDb (expected, fromMp3.audio, bestLag) << " dB at a lag of " << bestLag << " samples\n";
    }
}

TEST_F (RenderCodecs, CutOffFilesAndImpossibleEncodingsAreRefused)
{
    ASSERT_TRUE (runTool (sox, { (folder / "ref.wav").getFullPathName(), (folder / "whole.flac").getFullPathName() }));
    ASSERT_TRUE (runTool (sox, { (folder / "ref.wav").getFullPathName(), (folder / "whole.ogg").getFullPathName() }));
    ASSERT_TRUE (runTool (lame, { "--quiet", (folder / "ref.wav").getFullPathName(), (folder / "whole.mp3").getFullPathName() }));

    juce::MemoryBlock flac, ogg, mp3;
    ASSERT_TRUE ((folder / "whole.flac").loadFileAsData (flac));
    ASSERT_TRUE ((folder / "whole.ogg").loadFileAsData (ogg));
    ASSERT_TRUE ((folder / "whole.mp3").loadFileAsData (mp3));

    const auto withCopy = [] (juce::MemoryBlock data, size_t keptBytes, const char* name)
    {
        return [data, keptBytes, name] (const ScratchFolder& f)
        {
            writeInput (f);
            (f / name).replaceWithData (data.getData(), keptBytes);
        };
    };

    runBadCases ({
        { "FLAC cut in a frame", withCopy (flac, flac.getSize() * 2 / 3, "cut.flac"), { "cut.flac", "out.wav" }, 4, { "cut.flac", "truncated", "96000" } },
        { "FLAC with a damaged frame",
          [flac] (const ScratchFolder& f)
          {
              auto damaged = flac;
              damaged[damaged.getSize() / 2] = static_cast<char> (damaged[damaged.getSize() / 2] ^ 0x55);
              (f / "bad.flac").replaceWithData (damaged.getData(), damaged.getSize());
          },
          { "bad.flac", "out.wav" },
          4,
          { "bad.flac" } },
        { "Ogg cut in a page", withCopy (ogg, ogg.getSize() * 2 / 3, "cut.ogg"), { "cut.ogg", "out.wav" }, 4, { "cut.ogg", "truncated" } },
        { "Ogg without its last page",
          [ogg] (const ScratchFolder& f)
          {
              // Up to the start of the last page: every page whole, the end-of-stream page gone.
              auto lastPage = ogg.getSize() - 4;

              while (lastPage > 0 && std::memcmp (ogg.begin() + lastPage, "OggS", 4) != 0)
                  --lastPage;

              (f / "cut.ogg").replaceWithData (ogg.getData(), lastPage);
          },
          { "cut.ogg", "out.wav" },
          4,
          { "cut.ogg", "truncated" } },
        { "float into FLAC", writeInput, { "in.wav", "out.flac", "--bit-depth", "32f" }, 2, { "32f", "FLAC", "16 or 24" } },
        { "bit depth for Ogg", writeInput, { "in.wav", "out.ogg", "--bit-depth", "16" }, 2, { "--bit-depth", "Ogg Vorbis", "--quality" } },
        { "quality for WAV", writeInput, { "in.wav", "out.wav", "--quality", "5" }, 2, { "--quality", "Ogg Vorbis" } },
        { "quality out of range", writeInput, { "in.wav", "out.ogg", "--quality", "11" }, 2, { "--quality", "0 to 10" } },
        { "MP3 output", writeInput, { "in.wav", "out.mp3" }, 2, { ".wav, .bwf, .aiff, .aif, .flac or .ogg" } },
        { "MP3 cut off", withCopy (mp3, mp3.getSize() / 2, "cut.mp3"), { "cut.mp3", "out.wav" }, 4, { "cut.mp3", "could not be decoded past sample", "MP3 data is damaged or cut off" } },
        { "MP3 is read only from a file named .mp3", withCopy (mp3, mp3.getSize(), "in.wav"), { "in.wav", "out.wav" }, 4, { "cannot be read" } },
    });
}
} // namespace
