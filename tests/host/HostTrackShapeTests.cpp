// Every track shape a host can hand the built bundle sounds: a host may ask for an arrangement
// the plug-in refuses and then process anyway, with as many channels as its track has (Ardour
// does this on a mono track). The plug-in must then process what is there, as a mono or stereo
// instance would, write every host channel and no other.

#include "RawVst3.h"

#include <gtest/gtest.h>

namespace
{
using namespace Steinberg;
using namespace tessavore::host;

const juce::File bundle { TESSAVORE_BUNDLE_PATH };
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 94; // about a second: the compressor is working by the end

/** One channel of the programme: the band's 1200 Hz centre with a louder burst every quarter
    second over a low tone, different on each side. */
float programme (int channel, int n)
{
    const auto t = n / sampleRate;
    const auto burst = std::fmod (t, 0.25) < 0.04 ? 1.0 : 0.25;
    const auto twoPi = juce::MathConstants<double>::twoPi;
    return static_cast<float> (0.6 * burst * std::sin (twoPi * 1200.0 * t + channel) + 0.2 * std::sin (twoPi * (180.0 + 40.0 * channel) * t));
}

enum class Feed
{
    left, // the left programme on every host input channel
    leftSilence, // the left programme, then silence (a mono track's spare input)
    leftRight // the left programme, then the right one
};

float feedSample (Feed feed, int channel, int n)
{
    if (channel == 0 || feed == Feed::left)
        return programme (0, n);

    return feed == Feed::leftRight ? programme (channel, n) : 0.0f;
}

/** The output of a host that asks for `requested` arrangements and then processes buses of
    `hostInputs` and `hostOutputs` channels. Output channels start as NaN, so a channel the
    plug-in leaves as it was shows. */
juce::AudioBuffer<float> render (const RawVst3Module& module,
                                 Vst::SpeakerArrangement requestedInput,
                                 Vst::SpeakerArrangement requestedOutput,
                                 int hostInputs,
                                 int hostOutputs,
                                 Feed feed)
{
    RawVst3Plugin plugin (module);
    EXPECT_TRUE (plugin.isValid());
    RawVst3Processing processing (plugin, requestedInput, requestedOutput, hostInputs, hostOutputs);
    EXPECT_EQ (processing.start (sampleRate, blockSize), kResultTrue);

    juce::AudioBuffer<float> result (hostOutputs, blockSize * numBlocks);
    juce::AudioBuffer<float> input (hostInputs, blockSize);

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int channel = 0; channel < hostInputs; ++channel)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (channel, i, feedSample (feed, channel, block * blockSize + i));

        // Exactly as many channel pointers as the host's buses have: a write past them would
        // reach memory the sanitizer build guards.
        std::vector<float*> outputs;

        for (int channel = 0; channel < hostOutputs; ++channel)
        {
            auto* destination = result.getWritePointer (channel, block * blockSize);
            std::fill (destination, destination + blockSize, std::numeric_limits<float>::quiet_NaN());
            outputs.push_back (destination);
        }

        std::vector<float*> inputs (input.getArrayOfWritePointers(), input.getArrayOfWritePointers() + hostInputs);
        EXPECT_EQ (processing.process (inputs.data(), outputs.data(), blockSize), kResultTrue);
    }

    return result;
}

double rms (const float* samples, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];

    return std::sqrt (sum / numSamples);
}

class HostTrackShapes : public ::testing::Test
{
protected:
    RawVst3Module module { bundle };
};

TEST_F (HostTrackShapes, EveryShapeSoundsAsAMonoOrStereoInstanceWould)
{
    ASSERT_TRUE (module.isLoaded());
    using namespace Vst::SpeakerArr;

    // What a mono and a stereo instance make of the programme, asked for and fed properly.
    const auto mono = render (module, kMono, kMono, 1, 1, Feed::left);
    const auto stereo = render (module, kStereo, kStereo, 2, 2, Feed::leftRight);
    const auto length = mono.getNumSamples();
    ASSERT_GT (rms (mono.getReadPointer (0), length), 0.1);

    struct Case
    {
        const char* shape;
        Vst::SpeakerArrangement requestedInput, requestedOutput;
        int hostInputs, hostOutputs;
        Feed feed;
        // For each host output channel, the reference channel it must equal: 0 the mono
        // instance's output, 1 and 2 the stereo instance's left and right.
        std::vector<int> expected;
    };

    const Case cases[] {
        // Ardour's mono track with strict I/O: it asks for stereo in and mono out, and then hands
        // two channels each way, the track's one channel first.
        { "stereo in, mono out asked; the channel and silence in, two out", kStereo, kMono, 2, 2, Feed::leftSilence, { 0, 0 } },
        { "stereo in, mono out asked; one channel each way", kStereo, kMono, 1, 1, Feed::left, { 0 } },
        { "mono in, stereo out asked; one channel in, two out", kMono, kStereo, 1, 2, Feed::left, { 0, 0 } },
        { "stereo asked; one channel in, two out", kStereo, kStereo, 1, 2, Feed::left, { 0, 0 } },
        { "mono asked; stereo handed", kMono, kMono, 2, 2, Feed::leftRight, { 0, 0 } },
        { "stereo asked; stereo in, one channel out", kStereo, kStereo, 2, 1, Feed::leftRight, { 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shape);
        const auto output = render (module, c.requestedInput, c.requestedOutput, c.hostInputs, c.hostOutputs, c.feed);

        for (int channel = 0; channel < c.hostOutputs; ++channel)
        {
            const auto reference = c.expected[(size_t) channel];
            const auto* expected = reference == 0 ? mono.getReadPointer (0) : stereo.getReadPointer (reference - 1);
            const auto* actual = output.getReadPointer (channel);

            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (actual[i], expected[i], 1.0e-6) << "output channel " << channel << " sample " << i;
        }
    }
}
} // namespace
