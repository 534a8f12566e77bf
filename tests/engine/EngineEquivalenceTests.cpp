// The engine against the frozen sample-by-sample reference chain: ten seconds of varied
// programme with every parameter automated, mono and stereo, at 44.1 and 96 kHz, through
// every vector instruction set this processor has.

#include "ReferenceEngine.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
/** Noise bursts, sines at and away from the band, a loud stretch and silence, in turns. */
float programme (int channel, juce::int64 n, double sampleRate, juce::Random& random)
{
    const auto t = static_cast<double> (n) / sampleRate;
    // Eight sections of 1.25 s fill ten seconds, so a ten-second run passes through each once; at
    // t = 10 s the modulo brings back the noise bursts.
    const auto section = static_cast<int> (t / 1.25) % 8;
    const auto phase = juce::MathConstants<double>::twoPi * t;
    // Drawn on every call, even in sections that don't use it, so the generator advances by one
    // per call and the noise doesn't depend on which sections came before.
    const auto noise = random.nextFloat() * 2.0f - 1.0f;

    switch (section)
    {
        case 0:
            return std::fmod (t, 0.25) < 0.04 ? 0.9f * noise : 0.02f * noise;
        case 1:
            // The channel number is added in radians: the right channel runs one radian ahead, so
            // the two are never interchangeable here.
            return static_cast<float> (0.4 * std::sin (1200.0 * phase + channel));
        case 2:
            return 0.0f;
        case 3:
            return static_cast<float> (0.25 * std::sin (90.0 * phase) + 0.2 * std::sin (3100.0 * phase)) + 0.05f * noise;
        case 4:
            return static_cast<float> (1.6 * std::sin (640.0 * phase + channel));
        case 5:
            return static_cast<float> (1.0e-4 * std::sin (2000.0 * phase));
        case 6:
            return 0.5f * noise;
        default:
            return static_cast<float> (std::sin (40.0 * phase) * (std::fmod (t, 0.3) < 0.1 ? 0.8 : 0.1));
    }
}

/** All four parameters automated: steps, slow sweeps and stretches at rest. */
tessavore::engine::EngineParameters automation (int block, juce::Random& random)
{
    tessavore::engine::EngineParameters p;
    const auto phase = static_cast<float> (block) * 0.013f;
    // The exponent moves between 0 and 1, which sweeps 20 Hz to 20 kHz evenly in pitch. Block 0
    // has sin 0 = 0 and so gets 20 * 1000^0.5, about 632 Hz.
    p.frequency = 20.0f * std::pow (1000.0f, 0.5f + 0.5f * std::sin (phase));
    p.q = 0.2f + 11.8f * (0.5f + 0.5f * std::sin (phase * 1.7f + 1.0f));
    // Blocks 0 to 39 hold 35 %, blocks 40 to 79 jump to a new random value each, and so on in
    // turns. Only the jumping stretches draw from the generator.
    p.parallelAmount = (block / 40) % 2 == 0 ? 35.0f : 100.0f * random.nextFloat();
    // Zero for blocks 0 to 24, swept for 25 to 74, zero again for 75 to 99, so the run crosses the
    // saturator's switching point in both directions.
    p.saturation = (block / 25) % 3 == 0 ? 0.0f : 100.0f * (0.5f + 0.5f * std::sin (phase * 2.3f));

    if ((block / 60) % 2 == 1)
        p.frequency = 1200.0f, p.q = 1.2f; // the ramps come to rest

    // Must follow the sweep to override it: block 50, for one, lies in a swept stretch and drops
    // to the threshold for that single block.
    if (block % 97 == 50)
        p.saturation = 0.01f; // exactly at the saturator's threshold: off

    return p;
}

float largestMeterDifference (const tessavore::engine::AnalysisMeters& a, const tessavore::engine::AnalysisMeters& b)
{
    auto largest = 0.0f;

    // Each entry carries a pointer to a member, so the same reading is taken from both structs,
    // and a meter added to the list is compared without a change here.
    for (const auto& meter : tessavore::engine::meters)
        largest = std::max (largest, std::abs (a.*meter.value - b.*meter.value));

    return largest;
}

TEST (EngineEquivalence, TenSecondsOfAutomatedProgrammeMatchTheReferenceChain)
{
    constexpr int blockSize = 512;

    for (int table = 0; table < tessavore::engine::numAvailableVectorKernels(); ++table)
    {
        const auto& kernels = tessavore::engine::availableVectorKernels (table);

        for (const auto sampleRate : { 44100.0, 96000.0 })
        {
            for (const auto channels : { 1, 2 })
            {
                SCOPED_TRACE (testing::Message() << kernels.instructionSet << ", " << sampleRate << " Hz, " << channels << " channels");
                // Both chains are built anew for each combination, so no state carries over from
                // the previous rate, channel count or instruction set.
                tessavore::engine::TessavoreEngine engine;
                ReferenceEngine reference;
                engine.useVectorKernels (kernels);
                engine.prepare (sampleRate, channels, {});
                reference.prepare (sampleRate, channels, {});

                // Fixed seeds, renewed for each combination, give every instruction set the same
                // material at a given rate. Separate generators keep the automation's draws from
                // shifting the noise.
                juce::Random signalRandom (11), automationRandom (12);
                juce::AudioBuffer<float> engineBuffer (2, blockSize), referenceBuffer (2, blockSize);
                float largestSampleDifference = 0.0f, largestMeterDifferenceDb = 0.0f;
                const auto total = static_cast<juce::int64> (10.0 * sampleRate);

                // Only whole blocks are run: at 44.1 kHz the 441000 samples take 862 blocks, the
                // last reaching 344 samples past the ten seconds.
                for (juce::int64 done = 0, block = 0; done < total; done += blockSize, ++block)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto x = programme (0, done + i, sampleRate, signalRandom);
                        // Generated for mono as well, so the left channel gets the same noise
                        // whether one or two channels are prepared.
                        const auto y = programme (1, done + i, sampleRate, signalRandom);
                        engineBuffer.setSample (0, i, x);
                        engineBuffer.setSample (1, i, y);
                    }

                    // Must come before either chain runs, because both overwrite their input with
                    // their output.
                    referenceBuffer.makeCopyOf (engineBuffer);
                    // Called once per block and shared by both chains: a second call would draw
                    // another random number and could give them different parallel amounts.
                    const auto parameters = automation (static_cast<int> (block), automationRandom);
                    engine.process (engineBuffer.getWritePointer (0), engineBuffer.getWritePointer (1), blockSize, parameters);
                    reference.process (referenceBuffer.getWritePointer (0), referenceBuffer.getWritePointer (1), blockSize, parameters);

                    for (int channel = 0; channel < channels; ++channel)
                        for (int i = 0; i < blockSize; ++i)
                            largestSampleDifference = std::max (largestSampleDifference,
                                                                std::abs (engineBuffer.getSample (channel, i) - referenceBuffer.getSample (channel, i)));

                    // Read after each block, so a deviation that has gone again by the end of the
                    // run still counts.
                    largestMeterDifferenceDb = std::max (largestMeterDifferenceDb,
                                                         largestMeterDifference (engine.getAnalysisMeters(), reference.getAnalysisMeters()));
                }

                // The limit is 100 dB below full scale and holds for the worst single sample of
                // the run, not for an average.
                EXPECT_LE (largestSampleDifference, 1.0e-5f);
                EXPECT_LE (largestMeterDifferenceDb, 0.01f);
                std::cout << "[ deviation ] " << kernels.instructionSet << ", " << sampleRate << " Hz, " << channels
                          << " channels: largest sample difference " << largestSampleDifference << ", largest meter difference "
                          << largestMeterDifferenceDb << " dB\n";
            }
        }
    }
}

TEST (EngineEquivalence, RampsAcrossTheWholeRangeMatchTheReferenceChainAtEveryRate)
{
    // Frequency and Q swept from one end of their ranges to the other and back, each ramp
    // running its whole course (the frequency from 20 Hz to 20 kHz in 25 ms), at the rates from
    // 44.1 to 384 kHz.
    constexpr int blockSize = 256;
    const auto& kernels = tessavore::engine::vectorKernels();

    for (const auto sampleRate : { 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (testing::Message() << sampleRate << " Hz");
        tessavore::engine::TessavoreEngine engine;
        ReferenceEngine reference;
        engine.useVectorKernels (kernels);
        engine.prepare (sampleRate, 2, {});
        reference.prepare (sampleRate, 2, {});

        juce::Random random (21);
        juce::AudioBuffer<float> engineBuffer (2, blockSize), referenceBuffer (2, blockSize);
        float largestSampleDifference = 0.0f;
        const auto total = static_cast<juce::int64> (0.6 * sampleRate);

        for (juce::int64 done = 0; done < total; done += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = static_cast<double> (done + i) / sampleRate;
                const auto tone = static_cast<float> (0.4 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t));
                // Each channel draws its own noise and the right one has a weaker tone, so the
                // channels differ throughout.
                engineBuffer.setSample (0, i, tone + 0.3f * (random.nextFloat() * 2.0f - 1.0f));
                engineBuffer.setSample (1, i, 0.7f * tone + 0.3f * (random.nextFloat() * 2.0f - 1.0f));
            }

            referenceBuffer.makeCopyOf (engineBuffer);
            tessavore::engine::EngineParameters parameters;
            // Parameters are taken at the block's start and hold for all of it, so a step lands on
            // the first block starting at or after its nominal time.
            const auto t = static_cast<double> (done) / sampleRate;
            // Turns every 30 ms, longer than the 25 ms ramp. Even at 44.1 kHz, where blocks last
            // 5.8 ms, turns are at least five blocks (29 ms) apart, so each ramp finishes first.
            parameters.frequency = static_cast<int> (t / 0.03) % 2 == 0 ? tessavore::parameters::frequency.end : tessavore::parameters::frequency.start;
            // The 45 ms period drifts against the frequency's 30 ms, so all four pairings of range
            // ends occur within 90 ms: end/end, start/end from 30 ms, start/start from 45 ms and
            // end/start from 60 ms.
            parameters.q = static_cast<int> (t / 0.045) % 2 == 0 ? tessavore::parameters::q.end : tessavore::parameters::q.start;
            // The wet band is mixed in fully, so a difference in the swept filter reaches the
            // compared output.
            parameters.parallelAmount = 100.0f;
            engine.process (engineBuffer.getWritePointer (0), engineBuffer.getWritePointer (1), blockSize, parameters);
            reference.process (referenceBuffer.getWritePointer (0), referenceBuffer.getWritePointer (1), blockSize, parameters);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    largestSampleDifference = std::max (largestSampleDifference,
                                                        std::abs (engineBuffer.getSample (channel, i) - referenceBuffer.getSample (channel, i)));
        }

        EXPECT_LE (largestSampleDifference, 1.0e-5f);
        std::cout << "[ deviation ] ramps across the range, " << kernels.instructionSet << ", " << sampleRate
                  << " Hz: largest sample difference " << largestSampleDifference << "\n";
    }
}

TEST (EngineEquivalence, TheEngineRunsOnEveryInstructionSetItCarries)
{
    // At least the architecture's baseline, and on x86-64 processors with AVX2 and FMA the
    // wider set first.
    ASSERT_GE (tessavore::engine::numAvailableVectorKernels(), 1);
    // Held as a std::string so that the comparisons below look at the text and not at pointers.
    const std::string best = tessavore::engine::vectorKernels().instructionSet;
    EXPECT_EQ (best, tessavore::engine::availableVectorKernels (0).instructionSet);

#if defined(__x86_64__)
    // The baseline comes last. On a processor with nothing wider the list has one entry, and the
    // best set is SSE2 too.
    EXPECT_EQ (std::string (tessavore::engine::availableVectorKernels (tessavore::engine::numAvailableVectorKernels() - 1).instructionSet), "SSE2");
    // Checked both ways: the wider set must be chosen when the processor reports both features,
    // and must not be when either is missing.
    EXPECT_EQ (best == "AVX2+FMA", __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"));
#endif
}
} // namespace
