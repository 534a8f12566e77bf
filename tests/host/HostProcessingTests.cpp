// The built bundle processing audio inside JUCE's own VST3 host, as a DAW would run it.

#include "HostHarness.h"

#include <gtest/gtest.h>

namespace
{
const juce::File bundle { TESSAVORE_BUNDLE_PATH };
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::unique_ptr<juce::AudioPluginInstance> loadPrepared (int channels)
{
    juce::String error;
    auto instance = tessavore::host::loadPlugin (bundle, sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;

    if (instance != nullptr)
    {
        EXPECT_TRUE (tessavore::host::preparePlugin (*instance, channels, sampleRate, blockSize));
    }

    return instance;
}

TEST (HostedPlugin, ScanFindsTheEffectUnderItsNameAndVendor)
{
    const auto types = tessavore::host::scanBundle (bundle);
    ASSERT_EQ (types.size(), 1);
    const auto& type = *types.getFirst();

    EXPECT_EQ (type.name, "TESSAVORE");
    EXPECT_EQ (type.manufacturerName, "quillastro");
    EXPECT_EQ (type.version, "0.1.0");
    EXPECT_EQ (type.pluginFormatName, "VST3");
    EXPECT_FALSE (type.isInstrument);
    EXPECT_EQ (type.category, "Fx");
    EXPECT_EQ (type.numInputChannels, 2);
    EXPECT_EQ (type.numOutputChannels, 2);

    auto instance = loadPrepared (2);
    ASSERT_NE (instance, nullptr);
    const auto description = tessavore::host::describePlugin (type, *instance);
    EXPECT_TRUE (description.contains ("Parallel Amount")) << description;
    EXPECT_EQ (instance->getParameters().size(), 5);
    EXPECT_EQ (instance->getParameters().getLast()->getName (32), "Bypass");
}

TEST (HostedPlugin, SineCosinePairSettlesOnTheCompressedParallelMix)
{
    auto instance = loadPrepared (2);
    ASSERT_NE (instance, nullptr);

    // Equal sine and cosine at the 1200 Hz centre: the detector sees a constant level, so the
    // compressor settles at 6.554 dB of reduction and 5.571 dB of makeup, a wet gain of 0.893.
    const auto amplitude = 0.1;
    const auto omega = juce::MathConstants<double>::twoPi * 1200.0 / sampleRate;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    long long n = 0;
    double worstError = 0.0;
    const auto settledAfter = static_cast<long long> (20.0 * sampleRate);
    const auto totalSamples = settledAfter + static_cast<long long> (sampleRate);

    // Known float effect: the 1200 ms average rests up to ~0.05 dB from its target, which puts
    // the wet gain between about 0.890 and 0.894. The output moves by 0.35 * 1.2 * 0.1 per unit
    // of wet gain at most, so 0.004 of wet gain is 1.7e-4 of output.
    constexpr auto expectedWetGain = 0.893;
    constexpr auto tolerance = 2.0e-4;

    while (n < totalSamples)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto phase = omega * static_cast<double> (n + i);
            buffer.setSample (0, i, static_cast<float> (amplitude * std::sin (phase)));
            buffer.setSample (1, i, static_cast<float> (amplitude * std::cos (phase)));
        }

        instance->processBlock (buffer, midi);

        for (int i = 0; i < blockSize && n + i >= settledAfter; ++i)
        {
            const auto phase = omega * static_cast<double> (n + i);

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto x = amplitude * (channel == 0 ? std::sin (phase) : std::cos (phase));
                const auto expected = std::tanh ((x + 0.35 * expectedWetGain * 1.2 * x) * 0.95) / 0.95;
                worstError = std::max (worstError, std::abs (buffer.getSample (channel, i) - expected));
            }
        }

        n += blockSize;
    }

    EXPECT_LT (worstError, tolerance);
}

TEST (HostedPlugin, HostBypassPassesTheInputUnchanged)
{
    auto instance = loadPrepared (2);
    ASSERT_NE (instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    juce::Random random (42);
    juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < 8; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (channel, i, random.nextFloat() * 1.8f - 0.9f);

        buffer.makeCopyOf (input);
        instance->processBlock (buffer, midi);

        if (block == 0)
            continue; // the host hands the bypass change over with the first block

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i)) << "block " << block;
    }

    // And with bypass off again, the effect is back: a loud input comes out soft-clipped.
    bypass->setValueNotifyingHost (0.0f);
    for (int block = 0; block < 2; ++block)
    {
        buffer.makeCopyOf (input);
        buffer.applyGain (2.0f);
        instance->processBlock (buffer, midi);
    }
    EXPECT_LT (buffer.getMagnitude (0, blockSize), 1.0f / 0.95f);
    EXPECT_NE (buffer.getSample (0, 0), 2.0f * input.getSample (0, 0));
}
} // namespace
