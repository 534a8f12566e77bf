#pragma once

/** The engine's tuning: every time constant, programme-dependent law, gain-computer shape and
    limit of the dynamics, and the constants of the wet path, the output stage and the parameter
    ramps, in one place. The engine and its vector stages read these; levels are in dB, times in
    milliseconds unless named otherwise. */
namespace tessavore::engine::tuning
{
inline constexpr float floorDb = -120.0f; // every level readout rests here

// Fixed time constants.
inline constexpr float averageMs = 1200.0f; // the band's long-term level
inline constexpr float thresholdMs = 350.0f; // the threshold's glide toward its target
inline constexpr float makeupMs = 250.0f; // the makeup's glide
inline constexpr float gainReductionAttackMs = 4.0f; // the gain reduction's attack
inline constexpr float shortestTimeConstantMs = 0.1f; // no programme law goes faster

// The threshold trails the average, within limits.
inline constexpr float thresholdBelowAverageDb = 8.0f;
inline constexpr float lowestThresholdDb = -54.0f;
inline constexpr float highestThresholdDb = -8.0f;
inline constexpr float initialThresholdDb = -24.0f;
inline constexpr float initialAverageDb = -60.0f;

// Programme-dependent envelope: a rising level speeds the attack, any change slows the release.
inline constexpr float envelopeAttackMs = 18.0f, envelopeAttackMsPerDbRise = 0.8f;
inline constexpr float fastestEnvelopeAttackMs = 1.0f, slowestEnvelopeAttackMs = 30.0f;
inline constexpr float envelopeReleaseMs = 110.0f, envelopeReleaseMsPerDbChange = 4.0f;
inline constexpr float fastestEnvelopeReleaseMs = 50.0f, slowestEnvelopeReleaseMs = 400.0f;
inline constexpr float gainReductionReleaseMs = 75.0f, gainReductionReleaseMsPerDbChange = 2.0f;

// Gain computer: the ratio grows from 2.5:1 to 6:1 as the overshoot goes from -18 dB to +12 dB,
// with a soft knee 6 dB wide around the threshold.
inline constexpr float lowestRatio = 2.5f, ratioRise = 3.5f;
inline constexpr float ratioRiseStartDb = -18.0f, ratioRiseSpanDb = 30.0f;
inline constexpr float kneeHalfWidthDb = 3.0f;

// The makeup gives back this share of the reduction.
inline constexpr float makeupShare = 0.85f;

// The wet path and the output stage.
inline constexpr float wetPathFloorDb = -100.0f; // at and below this wet level the band adds nothing
inline constexpr float saturationOffBelow = 0.0001f; // a saturation amount (0 to 1) this small leaves the band clean
inline constexpr float saturationDriveSpan = 9.0f; // the drive runs from 1 to 1 + this at 100 %
inline constexpr float softClipCeiling = 0.95f; // the sum's tanh runs at this share of it

// The parameter ramps: how long a change of each takes to arrive (frequency multiplicatively).
inline constexpr double frequencyRampSeconds = 0.025;
inline constexpr double qRampSeconds = 0.025;
inline constexpr double saturationRampSeconds = 0.03;
} // namespace tessavore::engine::tuning
