// Many instances of the built bundle, each run the way an unkind host runs it: odd sample rates,
// random block sizes down to empty blocks, automation of everything.

#include "HostHarness.h"

#include <gtest/gtest.h>

namespace
{
// Shared by both tests; the path comes from a macro that the build has to define.
const juce::File bundle { TESSAVORE_BUNDLE_PATH };

// Upper limit for the first test: it is announced at load and prepare, sizes the buffer, and
// randomBlockSize never goes beyond it.
constexpr int maximumBlockSize = 8192;

/** Noise bursts over a tone, so that the compressor works, rests and works again. */
struct StressSignal
{
    explicit StressSignal (juce::int64 seed) : random (seed) {}

    // Noise is drawn only inside a burst, so the result depends on earlier calls as well as on n:
    // ask for samples in order, once each. At 48000 Hz a burst fills the first 7200 of every 33600
    // samples. Noise and tone together can come close to 1.1, above full scale.
    float next (juce::int64 n, double sampleRate)
    {
        const auto t = static_cast<double> (n) / sampleRate;
        const auto burst = std::fmod (t, 0.7) < 0.15 ? 0.8f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
        return burst + static_cast<float> (0.3 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t));
    }

    juce::Random random;
};

// Cases 4 and 5 both land in the default, so a third of the draws are uniform over 1 to 8192,
// while empty, single-sample, short and full blocks get a sixth each.
int randomBlockSize (juce::Random& random)
{
    switch (random.nextInt (6))
    {
        case 0: return 0;
        case 1: return 1;
        case 2: return random.nextInt (64) + 1;
        case 3: return maximumBlockSize;
        default: return random.nextInt (maximumBlockSize) + 1;
    }
}

TEST (HostStress, SixtyFourInstancesAtMixedRatesRandomBlocksAndAutomationStaySafe)
{
    const double rates[] { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };
    // One generator with a fixed seed serves all instances, so a failure can be repeated, but an
    // instance's blocks and automation depend on the draws made for those before it.
    juce::Random random (20261217);
    constexpr double secondsEach = 10.0;

    for (int instanceIndex = 0; instanceIndex < 64; ++instanceIndex)
    {
        // The 13 rates repeat from instance 13 on. Since 13 is not a multiple of 3, each rate
        // meets both layouts: 8000 Hz is mono at instance 0 and stereo at 13.
        const auto rate = rates[static_cast<size_t> (instanceIndex) % std::size (rates)];
        const auto channels = instanceIndex % 3 == 0 ? 1 : 2;
        SCOPED_TRACE (testing::Message() << "instance " << instanceIndex << " at " << rate << " Hz, " << channels << " channels");

        juce::String error;
        auto instance = tessavore::host::loadPlugin (bundle, rate, maximumBlockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        ASSERT_TRUE (tessavore::host::preparePlugin (*instance, channels, rate, maximumBlockSize));

        const auto parameters = instance->getParameters();
        StressSignal signal (instanceIndex);
        juce::AudioBuffer<float> buffer (channels, maximumBlockSize);
        juce::MidiBuffer midi;
        const auto total = static_cast<juce::int64> (secondsEach * rate);

        // No step in the header, because an empty block leaves done where it was and the loop just
        // draws again.
        for (juce::int64 done = 0; done < total;)
        {
            // Automation: any of the four parameters, to anywhere in its range, before any block.
            for (int p = 0; p < 4; ++p)
                if (random.nextInt (4) == 0)
                    parameters[p]->setValueNotifyingHost (random.nextFloat());

            const auto n = static_cast<int> (std::min<juce::int64> (randomBlockSize (random), total - done));
            // The last argument keeps the memory allocated at full size. Old samples are not
            // cleared, so the loop below must write every channel.
            buffer.setSize (channels, n, false, false, true);

            for (int i = 0; i < n; ++i)
            {
                const auto x = signal.next (done + i, rate);

                for (int channel = 0; channel < channels; ++channel)
                    buffer.setSample (channel, i, channel == 0 ? x : -0.7f * x);
            }

            instance->processBlock (buffer, midi);

            for (int channel = 0; channel < channels; ++channel)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto y = buffer.getSample (channel, i);
                    // The limit is about 1.0526, below the input's possible peak, so passing the
                    // input straight through could fail here.
                    ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 1.0f / 0.95f) << y << " at sample " << done + i;
                }
            }

            done += n;
        }

        instance->releaseResources();
    }
}

TEST (HostStress, TheOutputDoesNotDependOnHowTheHostCutsTheStream)
{
    constexpr double rate = 48000.0;
    constexpr int total = 3 * 48000;

    // Each call loads a fresh instance, so no state passes between renders. Failure returns an
    // empty vector; EXPECT is used because ASSERT cannot return from a lambda that yields a value.
    const auto render = [] (const std::function<int (int)>& nextBlockSize)
    {
        juce::String error;
        auto instance = tessavore::host::loadPlugin (bundle, rate, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        std::vector<float> output;

        if (instance == nullptr || ! tessavore::host::preparePlugin (*instance, 2, rate, 512))
            return output;

        const auto parameters = instance->getParameters();
        parameters[0]->setValueNotifyingHost (0.55f);
        parameters[1]->setValueNotifyingHost (0.6f);
        parameters[2]->setValueNotifyingHost (0.8f);
        parameters[3]->setValueNotifyingHost (0.3f);

        // The host hands parameter changes over with a block; give them one before the stream.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        buffer.setSize (2, 0, false, false, true);
        instance->processBlock (buffer, midi);

        StressSignal signal (7);
        std::vector<float> input (total);

        for (int i = 0; i < total; ++i)
            input[static_cast<size_t> (i)] = signal.next (i, rate);

        // blockIndex also counts empty blocks; otherwise the pattern would stick at its first zero
        // for ever.
        for (int done = 0, blockIndex = 0; done < total; ++blockIndex)
        {
            // Trims the last block: 281 blocks of 512 make 143872 samples, leaving 128.
            const auto n = std::min (nextBlockSize (blockIndex), total - done);
            buffer.setSize (2, n, false, false, true);

            for (int i = 0; i < n; ++i)
            {
                buffer.setSample (0, i, input[static_cast<size_t> (done + i)]);
                buffer.setSample (1, i, 0.5f * input[static_cast<size_t> (done + i)]);
            }

            instance->processBlock (buffer, midi);

            for (int i = 0; i < n; ++i)
            {
                // Interleaved, which is why the final check reads frame and channel as i / 2 and i
                // % 2.
                output.push_back (buffer.getSample (0, i));
                output.push_back (buffer.getSample (1, i));
            }

            done += n;
        }

        return output;
    };

    const auto regular = render ([] (int) { return 512; });
    // No entry may exceed the 512 given to preparePlugin.
    const int irregularPattern[] { 0, 1, 17, 0, 1, 1, 300, 512, 0, 129, 1, 64 };
    const auto irregular = render ([&] (int block) { return irregularPattern[static_cast<size_t> (block) % std::size (irregularPattern)]; });

    ASSERT_EQ (regular.size(), irregular.size());
    // Two failed renders would be equally empty and pass the check above; this one catches them.
    ASSERT_EQ (regular.size(), static_cast<size_t> (2 * total));

    for (size_t i = 0; i < regular.size(); ++i)
        ASSERT_NEAR (regular[i], irregular[i], 1.0e-6) << "sample " << i / 2 << " channel " << i % 2;
}
} // namespace
