#include "EngineRig.h"
#include "Readouts.h"

#include <gtest/gtest.h>

namespace
{
TEST (Dynamics, AnalysisValuesStartAtTheirDefaultsAndAgainAfterEveryPrepare)
{
    const auto expectDefaults = [] (const tessavore::engine::AnalysisMeters& m)
    {
        expectReadouts (m, { -120.0f, -120.0f, -120.0f, -24.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    };

    TessavoreAudioProcessor fresh;
    expectDefaults (fresh.getAnalysisMeters());

    EngineRig rig;
    rig.setPlain ("saturation", 50.0f);
    rig.runSeconds (rig.sineCosinePair (0.5, 1200.0), 1.0);
    EXPECT_GT (rig.processor.getAnalysisMeters().gainReductionDb, 0.0f);

    rig.prepare (2, 44100.0, 256);
    expectDefaults (rig.processor.getAnalysisMeters());
}

TEST (Dynamics, SilenceLetsTheThresholdFallToItsFloorWithoutReduction)
{
    EngineRig rig;
    rig.runSeconds (EngineRig::silence, 20.0);
    const auto m = rig.processor.getAnalysisMeters();

    expectReadouts (m, { -120.0f, -120.0f, NAN, -54.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    // From -60 toward -120 with a 1200 ms time constant; in float the state rests within
    // ulp(120) / 2 / (1 - c) = 0.22 dB of -120 at 48 kHz.
    EXPECT_LT (m.averageDb, -119.7f);
    EXPECT_GE (m.averageDb, -120.0f);
}

/** Tolerances for a settled constant level: each slow state may rest short of its target by
    the float effect above, and the errors pass down the chain. */
struct SettledTolerances
{
    SettledTolerances (double levelDb, double thresholdDb, bool thresholdTrails, double targetDb)
    {
        average = floatRestingErrorDb (levelDb, 1200.0) + 0.005;
        threshold = thresholdTrails ? average + floatRestingErrorDb (thresholdDb, 350.0) : 1.0e-4;
        // The overshoot carries the threshold's error and the envelope's (checked to 0.005 dB);
        // the target moves at most 0.9 dB per dB of overshoot, and the table rounds to 1e-3.
        target = 0.9 * (threshold + envelope) + 1.0e-3;
        gainReduction = target + floatRestingErrorDb (targetDb, 75.0);
        makeup = 0.85 * gainReduction + floatRestingErrorDb (0.85 * targetDb, 250.0);
        wetGain = gainReduction + makeup;
    }

    static constexpr double envelope = 0.005;
    double average, threshold, target, gainReduction, makeup, wetGain;
};

TEST (Dynamics, ConstantLevelsSettleOnTheGainComputerTable)
{
    // A sine/cosine pair at the centre holds the detector at L. Between -46 and 0 dB the
    // threshold settles at L - 8 (overshoot 8); above 0 it stops at -8 and below -46 at -54,
    // which sets the other overshoots of the table.
    struct Case
    {
        double levelDb, thresholdDb, overshoot, targetDb;
    };

    const Case cases[] {
        { -72.0, -54.0, -18.0, 0.0 },
        { -57.0, -54.0, -3.0, 0.0 },
        { -54.0, -54.0, 0.0, 0.587 },
        { -51.0, -54.0, 3.0, 2.394 },
        { -20.0, -28.0, 8.0, 6.554 },
        { 4.0, -8.0, 12.0, 10.0 },
        { 12.0, -8.0, 20.0, 16.667 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "level " << c.levelDb << " dB");
        EngineRig rig;
        rig.runSeconds (rig.sineCosinePair (pairAmplitudeForLevel (c.levelDb), 1200.0), 16.0);
        const auto m = rig.processor.getAnalysisMeters();
        const SettledTolerances tolerance (c.levelDb, c.thresholdDb, c.levelDb > -46.0 && c.levelDb < 0.0, c.targetDb);

        EXPECT_NEAR (m.detectorDb, c.levelDb, SettledTolerances::envelope);
        EXPECT_NEAR (m.envelopeDb, c.levelDb, SettledTolerances::envelope);
        EXPECT_NEAR (m.averageDb, c.levelDb, tolerance.average);
        EXPECT_NEAR (m.thresholdDb, c.thresholdDb, tolerance.threshold);
        EXPECT_NEAR (m.envelopeDb - m.thresholdDb, c.overshoot, tolerance.threshold + 0.005);
        EXPECT_NEAR (m.targetGainReductionDb, c.targetDb, tolerance.target);
        EXPECT_NEAR (m.gainReductionDb, c.targetDb, tolerance.gainReduction);
        // At rest the makeup gives back 85 % of the reduction, leaving the band 15 % lower.
        EXPECT_NEAR (m.makeupDb, 0.85 * c.targetDb, tolerance.makeup);
        EXPECT_NEAR (m.wetGainDb, -0.15 * c.targetDb, tolerance.wetGain);
    }
}

TEST (Dynamics, SineCosineSteadyStateMatchesTheReferenceFigures)
{
    EngineRig rig;
    const auto amplitude = 0.1; // detector 20 log10 (1.2 * 0.1 / sqrt 2) = -21.43 dB
    rig.runSeconds (rig.sineCosinePair (amplitude, 1200.0), 16.0);
    const auto m = rig.processor.getAnalysisMeters();
    const auto level = 20.0 * std::log10 (1.2 * amplitude / std::sqrt (2.0));
    const SettledTolerances tolerance (level, level - 8.0, true, 6.554);

    EXPECT_NEAR (m.detectorDb, level, 0.005);
    EXPECT_NEAR (m.envelopeDb, level, 0.005);
    EXPECT_NEAR (m.thresholdDb, level - 8.0, tolerance.threshold);
    // 6.554 / 5.571 / 0.893 exactly, less what the float resting error takes off.
    EXPECT_NEAR (m.gainReductionDb, 6.554, tolerance.gainReduction);
    EXPECT_NEAR (m.makeupDb, 5.571, tolerance.makeup);
    EXPECT_NEAR (m.wetGainDb, 5.571 - 6.554, tolerance.wetGain);
    EXPECT_NEAR (std::pow (10.0, m.wetGainDb / 20.0), 0.893, 0.02);
}

/** The programme-dependent times, written from the reference table's rules. */
double envelopeAttackMs (double change) { return std::clamp (18.0 - 0.8 * change, 1.0, 30.0); }
double envelopeReleaseMs (double change) { return std::clamp (110.0 + 4.0 * std::abs (change), 50.0, 400.0); }
double gainReductionReleaseMs (double change) { return 75.0 + 2.0 * std::abs (change); }

TEST (Dynamics, TimeRulesReproduceTheReferenceTable)
{
    struct Row
    {
        double change, attack, release, grRelease;
    };

    const Row rows[] { { 0, 18, 110, 75 }, { 10, 10, 150, 95 }, { -10, 26, 150, 95 }, { 21.25, 1, 195, 117.5 }, { -15, 30, 170, 105 }, { 72.5, 1, 400, 220 }, { -72.5, 30, 400, 220 } };

    for (const auto& r : rows)
    {
        EXPECT_DOUBLE_EQ (envelopeAttackMs (r.change), r.attack) << r.change;
        EXPECT_DOUBLE_EQ (envelopeReleaseMs (r.change), r.release) << r.change;
        EXPECT_DOUBLE_EQ (gainReductionReleaseMs (r.change), r.grRelease) << r.change;
    }
}

TEST (Dynamics, EnvelopeAndGainReductionMoveWithProgrammeDependentTimes)
{
    // With one-sample blocks the published values are the per-sample states, so the time
    // constant each step used can be read back: c = (new - input) / (old - input).
    EngineRig rig (2, 48000.0, 1);
    const auto k = 48.0;
    std::vector<tessavore::engine::AnalysisMeters> history;

    // Bursts of a sine/cosine pair with sudden level changes, between stretches of silence.
    const auto omega = juce::MathConstants<double>::twoPi * 1200.0 / 48000.0;
    const auto signal = [&] (int channel, long long n)
    {
        const auto segment = (n / 2400) % 6;
        const double amplitudes[] { 0.0, 0.8, 0.05, 0.0, 0.3, 0.002 };
        const auto phase = omega * static_cast<double> (n);
        return static_cast<float> (amplitudes[segment] * (channel == 0 ? std::sin (phase) : std::cos (phase)));
    };

    rig.run (signal, 48000, [&] (const juce::AudioBuffer<float>&) { history.push_back (rig.processor.getAnalysisMeters()); });

    int attackChecks = 0, releaseChecks = 0, grChecks = 0;

    // Reads back the time constant of one one-pole step from `from` to `to` toward `input`,
    // and checks it where float resolution allows: the states carry about one ulp of error,
    // which is a relative error of ulp / ((1 - c) * distance) in the time read back.
    const auto checkStep = [&] (double from, double to, double input, double expectedMs, size_t n)
    {
        const auto magnitude = std::max ({ std::abs (from), std::abs (to), std::abs (input) });
        const auto ulp = std::nextafter (static_cast<float> (magnitude), 1.0e9f) - static_cast<float> (magnitude);
        const auto oneMinusC = 1.0 - std::exp (-1.0 / (expectedMs * k));
        const auto resolution = 4.0 * ulp / (oneMinusC * std::abs (from - input));

        if (resolution > 0.05)
            return false;

        const auto c = (to - input) / (from - input);
        EXPECT_NEAR (-1.0 / (std::log (c) * k), expectedMs, expectedMs * (0.005 + resolution)) << "sample " << n;
        return true;
    };

    for (size_t n = 1; n < history.size(); ++n)
    {
        const auto& before = history[n - 1];
        const auto& now = history[n];
        const double d = now.detectorDb, change = d - before.detectorDb;
        const auto attacking = before.envelopeDb < now.detectorDb;

        if (checkStep (before.envelopeDb, now.envelopeDb, d, attacking ? envelopeAttackMs (change) : envelopeReleaseMs (change), n))
            (attacking ? attackChecks : releaseChecks)++;

        const double target = now.targetGainReductionDb;
        const auto grAttacking = now.targetGainReductionDb > before.gainReductionDb;

        if (checkStep (before.gainReductionDb, now.gainReductionDb, target, grAttacking ? 4.0 : gainReductionReleaseMs (change), n))
            ++grChecks;
    }

    EXPECT_GT (attackChecks, 50);
    EXPECT_GT (releaseChecks, 50);
    EXPECT_GT (grChecks, 50);
}

TEST (Dynamics, BlockPeaksCatchAShortBurst)
{
    EngineRig rig (2, 48000.0, 16384);
    const auto quiet = rig.sineCosinePair (pairAmplitudeForLevel (-30.0), 1200.0);
    const auto loud = rig.sineCosinePair (pairAmplitudeForLevel (0.0), 1200.0);
    rig.runSeconds (quiet, 4.0);
    const auto settled = rig.processor.getAnalysisMeters();

    // 200 loud samples at the start of a block, then the quiet level again.
    const auto burstStart = rig.position;
    rig.run ([&] (int channel, long long n) { return n - burstStart < 200 ? loud (channel, n) : quiet (channel, n); }, 16384);
    const auto burstBlock = rig.processor.getAnalysisMeters();
    // A one-sample block publishes the states as they stand at the burst block's end.
    rig.run (quiet, 1);
    const auto nextBlock = rig.processor.getAnalysisMeters();

    EXPECT_NEAR (burstBlock.detectorDb, 0.0f, 0.5f);
    EXPECT_GT (burstBlock.detectorDb, burstBlock.envelopeDb + 10.0f);
    EXPECT_GT (burstBlock.gainReductionDb, settled.gainReductionDb + 3.0f);
    EXPECT_GT (burstBlock.gainReductionDb, nextBlock.gainReductionDb + 1.0f);
    EXPECT_NEAR (nextBlock.detectorDb, -30.0f, 0.5f);
}

TEST (Dynamics, StereoWithIdenticalChannelsDetectsLikeMono)
{
    const auto signal = [] (int, long long n) { return 0.3f * static_cast<float> (std::sin (0.157 * static_cast<double> (n))); };

    EngineRig mono (1), stereo (2);
    std::vector<tessavore::engine::AnalysisMeters> monoHistory, stereoHistory;
    mono.run (signal, 48000, [&] (const auto&) { monoHistory.push_back (mono.processor.getAnalysisMeters()); });
    stereo.run (signal, 48000, [&] (const auto&) { stereoHistory.push_back (stereo.processor.getAnalysisMeters()); });

    ASSERT_EQ (monoHistory.size(), stereoHistory.size());

    for (size_t i = 0; i < monoHistory.size(); ++i)
    {
        EXPECT_NEAR (monoHistory[i].detectorDb, stereoHistory[i].detectorDb, 1.0e-4) << i;
        EXPECT_NEAR (monoHistory[i].envelopeDb, stereoHistory[i].envelopeDb, 1.0e-3) << i;
        EXPECT_NEAR (monoHistory[i].gainReductionDb, stereoHistory[i].gainReductionDb, 1.0e-3) << i;
    }
}
} // namespace
