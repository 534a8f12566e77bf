/*
 * Runs the complete processor in a test rig and checks the end of its chain: the soft clip on the
 * summed output, the saturator's drive and the mix of wet band and input. Each test sets its
 * parameters before preparing the rig, feeds it a known signal, and then compares the output
 * samples or the meters with values from the formulas. A fresh rig for each setting keeps filter
 * and ramp state from leaking between cases.
 */
#include "EngineRig.h"

#include <gtest/gtest.h>

namespace
{
TEST (OutputStage, NoParallelAmountLeavesTheSoftClippedInput)
{
    // Reference values of tanh(0.95 y) / 0.95, and loud band content that must not leak in.
    const std::pair<float, float> references[] { { 0.1f, 0.0997f }, { 0.5f, 0.4655f }, { 1.0f, 0.7787f }, { 2.0f, 1.0066f } };

    EngineRig rig;
    rig.setPlain ("parallelAmount", 0.0f);
    rig.setPlain ("saturation", 100.0f);
    // Samples are judged from the very first one, so the parallel amount must already be at zero
    // here, with no ramp down from another value.
    rig.prepare (2, 48000.0, 512);

    juce::Random random (3);
    std::vector<float> inputs;
    const auto signal = [&] (int, long long n)
    {
        const auto index = static_cast<size_t> (n % 4);
        // In each 16 samples, 0 to 3 are the references, 8 to 11 the same negated, and the rest
        // noise between -3 and 3.
        return n % 8 < 4 ? references[index].first * (n % 16 < 8 ? 1.0f : -1.0f) : random.nextFloat() * 6.0f - 3.0f;
    };

    double worst = 0.0;
    int referenceChecks = 0;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (long long start = 0; start < 48000; start += 512)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (channel, i, signal (channel, start + i));

        const juce::AudioBuffer<float> input (buffer);
        rig.processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
            {
                const double x = input.getSample (channel, i);
                worst = std::max (worst, std::abs (buffer.getSample (channel, i) - std::tanh (0.95 * x) / 0.95));

                for (const auto& [sum, expected] : references)
                {
                    if (juce::exactlyEqual (std::abs (input.getSample (channel, i)), sum))
                    {
                        EXPECT_NEAR (std::abs (buffer.getSample (channel, i)), expected, 5.0e-5);
                        ++referenceChecks;
                    }
                }
            }
    }

    EXPECT_LT (worst, 2.0e-7);
    // Guards against a loop that never meets a reference: 94 blocks on two channels, half of them
    // reference samples, should give about 48128 checks.
    EXPECT_GT (referenceChecks, 1000);
}

TEST (OutputStage, SaturationDriveReadouts)
{
    struct Case
    {
        float percent;
        float driveDb;
    };

    // 20 log10 (1 + 9 a); the saturator switches on only above a = 0.0001.
    const Case cases[] { { 0.0f, 0.0f }, { 0.01f, 0.0f }, { 0.02f, static_cast<float> (20.0 * std::log10 (1.0 + 9.0 * 0.0002)) }, { 10.0f, 5.575f }, { 50.0f, 14.807f }, { 100.0f, 20.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.percent);
        EngineRig rig;
        rig.setPlain ("saturation", c.percent);
        rig.prepare (2, 48000.0, 512);
        rig.runSeconds (rig.sineCosinePair (0.2, 1200.0), 0.1);

        const auto drive = rig.processor.getAnalysisMeters().saturationDriveDb;
        EXPECT_NEAR (drive, c.driveDb, 5.0e-4);
        // Tells off from barely on: without the threshold, 0.01 % would read 20 log10 (1.0009),
        // about 0.008 dB, instead of exactly zero.
        EXPECT_EQ (drive > 0.0f, c.percent >= 0.02f);
    }
}

TEST (OutputStage, FullSaturationLiftsSmallWetSamplesTenfold)
{
    // With no compression (a very quiet band), the wet band is Q x; the saturator's
    // tanh(10 w) / tanh(10) lifts it almost tenfold before the mix.
    const auto run = [] (float saturation)
    {
        EngineRig rig (1);
        rig.setPlain ("saturation", saturation);
        rig.setPlain ("parallelAmount", 100.0f);
        rig.prepare (1, 48000.0, 480);
        const auto amplitude = 1.0e-4;
        float peak = 0.0f;
        // A period of 40 samples is 1200 Hz at 48 kHz and puts a sample right on the crest, so the
        // peak is not underread. This first second lets the chain settle before measuring.
        rig.runSeconds ([&] (int, long long n) { return static_cast<float> (amplitude * std::sin (juce::MathConstants<double>::twoPi * static_cast<double> (n) / 40.0)); }, 1.0);
        rig.run ([&] (int, long long n) { return static_cast<float> (amplitude * std::sin (juce::MathConstants<double>::twoPi * static_cast<double> (n) / 40.0)); },
                 4800,
                 [&] (const auto& buffer) { peak = std::max (peak, buffer.getMagnitude (0, buffer.getNumSamples())); });
        EXPECT_LT (rig.processor.getAnalysisMeters().gainReductionDb, 0.01f);
        return peak;
    };

    const auto clean = run (0.0f), saturated = run (100.0f);
    const auto amplitude = 1.0e-4;
    EXPECT_NEAR (clean, amplitude * (1.0 + 1.2), amplitude * 0.01);
    // Dry and wet peaks add: about 1e-4 * (1 + 12) = 1.3e-3, against 2.2e-4 without saturation.
    EXPECT_NEAR (saturated, amplitude * (1.0 + 1.2 * 10.0 / std::tanh (10.0)), amplitude * 0.05);
}
} // namespace
