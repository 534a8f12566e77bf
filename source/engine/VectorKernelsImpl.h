#pragma once

// Included once per instruction set, each time by a source compiled for it. Everything here
// sits in an unnamed namespace so that no copy compiled for one instruction set can stand in
// for another's at link time.

#include "CompressorTuning.h"
#include "VectorKernels.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace tessavore::engine
{
namespace
{
template <class Arch, bool fusedMultiplyAdd>
struct Kernels
{
    using Floats = xsimd::batch<float, Arch>;
    using Doubles = xsimd::batch<double, Arch>;
    static constexpr int floatsPerBatch = static_cast<int> (Floats::size);
    static constexpr int doublesPerBatch = static_cast<int> (Doubles::size);

    static Floats load (const float* p) { return Floats::load_aligned (p); }
    static void store (float* p, Floats v) { v.store_aligned (p); }

    static Floats clamp (Floats v, float lower, float upper)
    {
        // The same order as a scalar clamp: below the lower bound first.
        return xsimd::select (v < Floats (lower), Floats (lower), xsimd::select (Floats (upper) < v, Floats (upper), v));
    }

    static double mulAdd (double a, double b, double c)
    {
        if constexpr (fusedMultiplyAdd)
            return std::fma (a, b, c);
        else
            return a * b + c;
    }

    /** One sample: the band output from the present states, then the states move on. */
    static float bandPassStep (BandPassStates& s, float input, const BandPassRecursion& r)
    {
        const auto x = static_cast<double> (input);
        const auto band = mulAdd (r.c1, s.s1, mulAdd (r.c2, s.s2, r.d * x));
        const auto s1 = mulAdd (r.a11, s.s1, mulAdd (r.a12, s.s2, r.b1 * x));
        s.s2 = mulAdd (r.a21, s.s1, mulAdd (r.a22, s.s2, r.b2 * x));
        s.s1 = s1;
        return static_cast<float> (band);
    }

    static void bandPassResting (const float* left, const float* right, float* bandLeft, float* bandRight, int numSamples,
                                 BandPassStates& leftStates, BandPassStates& rightStates, const BandPassRecursion& recursion)
    {
        auto l = leftStates, r = rightStates;

        if (right != nullptr)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                bandLeft[i] = bandPassStep (l, left[i], recursion);
                bandRight[i] = bandPassStep (r, right[i], recursion);
            }
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
                bandLeft[i] = bandPassStep (l, left[i], recursion);
        }

        leftStates = l;
        rightStates = r;
    }

    static void bandPassMoving (const float* left, const float* right, float* bandLeft, float* bandRight, int numSamples,
                                BandPassStates& leftStates, BandPassStates& rightStates, const BandPassRecursionArrays& a)
    {
        auto l = leftStates, r = rightStates;

        for (int i = 0; i < numSamples; ++i)
        {
            const BandPassRecursion recursion { a.a11[i], a.a12[i], a.b1[i], a.a21[i], a.a22[i], a.b2[i], a.c1[i], a.c2[i], a.d[i] };
            bandLeft[i] = bandPassStep (l, left[i], recursion);

            if (right != nullptr)
                bandRight[i] = bandPassStep (r, right[i], recursion);
        }

        leftStates = l;
        rightStates = r;
    }

    static void bandPassRecursions (const double* tangentArguments, const float* resonances, BandPassRecursionArrays& a, int numSamples)
    {
        // Rounded through float exactly where the state-variable filter rounds: g, 1/Q, g + 1/Q
        // and h are floats there.
        alignas (64) std::array<double, Doubles::size> q {};

        for (int i = 0; i < numSamples; i += doublesPerBatch)
        {
            for (int k = 0; k < doublesPerBatch; ++k)
                q[static_cast<size_t> (k)] = static_cast<double> (resonances[i + k]);

            const auto g = roundToFloat (xsimd::tan (Doubles::load_aligned (tangentArguments + i)));
            const auto r2 = roundToFloat (Doubles (1.0) / Doubles::load_aligned (q.data()));
            const auto h = roundToFloat (Doubles (1.0) / (Doubles (1.0) + roundToFloat (r2 * g) + roundToFloat (g * g)));
            const auto gPlusR2 = roundToFloat (g + r2);
            const auto gh = g * h;
            const auto keep = Doubles (1.0) - gh * gPlusR2;

            (Doubles (1.0) - Doubles (2.0) * gh * gPlusR2).store_aligned (a.a11 + i);
            (Doubles (-2.0) * gh).store_aligned (a.a12 + i);
            (Doubles (2.0) * gh).store_aligned (a.b1 + i);
            (Doubles (2.0) * g * keep).store_aligned (a.a21 + i);
            (Doubles (1.0) - Doubles (2.0) * g * gh).store_aligned (a.a22 + i);
            (Doubles (2.0) * g * gh).store_aligned (a.b2 + i);
            keep.store_aligned (a.c1 + i);
            (-gh).store_aligned (a.c2 + i);
            gh.store_aligned (a.d + i);
        }
    }

    /** Doubles rounded to the nearest float and back. */
    static Doubles roundToFloat (Doubles v)
    {
        alignas (64) std::array<double, Doubles::size> lanes {};
        v.store_aligned (lanes.data());

        for (auto& lane : lanes)
            lane = static_cast<double> (static_cast<float> (lane));

        return Doubles::load_aligned (lanes.data());
    }

    static float detectorLevelsDb (const float* bandLeft, const float* bandRight, float* levelDb, int numSamples)
    {
        auto peak = Floats (tuning::floorDb);

        for (int i = 0; i < numSamples; i += floatsPerBatch)
        {
            const auto left = load (bandLeft + i);
            const auto level = bandRight != nullptr ? xsimd::sqrt ((left * left + load (bandRight + i) * load (bandRight + i)) * Floats (0.5f))
                                                    : xsimd::abs (left);
            const auto gain = level + Floats (1.0e-8f);
            const auto db = xsimd::select (gain > Floats (0.0f), xsimd::max (Floats (tuning::floorDb), xsimd::log10 (gain) * Floats (20.0f)), Floats (tuning::floorDb));
            store (levelDb + i, db);

            // Lanes past the block's end hold padding, which must not count towards the peak.
            const auto sampleIndex = load (laneIndices.values) + Floats (static_cast<float> (i));
            peak = xsimd::max (peak, xsimd::select (sampleIndex < Floats (static_cast<float> (numSamples)), db, Floats (tuning::floorDb)));
        }

        alignas (64) float lanesOut[Floats::size];
        peak.store_aligned (lanesOut);
        auto result = tuning::floorDb;

        for (const auto lane : lanesOut)
            result = lane > result ? lane : result;

        return result;
    }

    static void programmeCoefficients (const float* levelDb,
                                       float previousLevelDb,
                                       float samplesPerMs,
                                       float* envelopeAttack,
                                       float* envelopeRelease,
                                       float* gainReductionRelease,
                                       int numSamples)
    {
        const auto k = Floats (samplesPerMs);
        const auto coefficient = [&k] (Floats milliseconds) { return xsimd::exp (Floats (-1.0f) / (xsimd::max (milliseconds, Floats (tuning::shortestTimeConstantMs)) * k)); };

        for (int i = 0; i < numSamples; i += floatsPerBatch)
        {
            const auto level = load (levelDb + i);
            const auto previous = i == 0 ? shiftedIn (previousLevelDb, level) : Floats::load_unaligned (levelDb + i - 1);
            const auto change = level - previous;
            const auto magnitude = xsimd::abs (change);

            store (envelopeAttack + i,
                   coefficient (clamp (Floats (tuning::envelopeAttackMs) - Floats (tuning::envelopeAttackMsPerDbRise) * change,
                                       tuning::fastestEnvelopeAttackMs,
                                       tuning::slowestEnvelopeAttackMs)));
            store (envelopeRelease + i,
                   coefficient (clamp (Floats (tuning::envelopeReleaseMs) + Floats (tuning::envelopeReleaseMsPerDbChange) * magnitude,
                                       tuning::fastestEnvelopeReleaseMs,
                                       tuning::slowestEnvelopeReleaseMs)));
            store (gainReductionRelease + i,
                   coefficient (Floats (tuning::gainReductionReleaseMs) + Floats (tuning::gainReductionReleaseMsPerDbChange) * magnitude));
        }
    }

    static void targetGainReductionDb (const float* envelopeDb, const float* thresholdDb, float* targetDb, int numSamples)
    {
        for (int i = 0; i < numSamples; i += floatsPerBatch)
        {
            const auto overshoot = load (envelopeDb + i) - load (thresholdDb + i);
            const auto ratio = Floats (tuning::lowestRatio)
                             + Floats (tuning::ratioRise) * clamp ((overshoot - Floats (tuning::ratioRiseStartDb)) / Floats (tuning::ratioRiseSpanDb), 0.0f, 1.0f);
            const auto slope = Floats (1.0f) - Floats (1.0f) / ratio;
            const auto kneeInput = overshoot + Floats (tuning::kneeHalfWidthDb);
            const auto knee = slope * kneeInput * kneeInput / Floats (4.0f * tuning::kneeHalfWidthDb);
            const auto target = xsimd::select (overshoot >= Floats (tuning::kneeHalfWidthDb),
                                               overshoot * slope,
                                               xsimd::select (overshoot > Floats (-tuning::kneeHalfWidthDb), knee, Floats (0.0f)));
            store (targetDb + i, target);
        }
    }

    static void wetPathAndOutput (const WetStageArrays& a, int numSamples)
    {
        const auto mix = Floats (a.mix);
        const auto ceiling = Floats (0.95f);

        // A resting saturation ramp gives the same drive for the whole block.
        const auto restingAmount = std::clamp (a.restingSaturationPercent / 100.0f, 0.0f, 1.0f);
        const auto restingOn = restingAmount > 0.0001f;
        const auto restingDrive = restingAmount * 9.0f + 1.0f;
        const auto restingNormaliser = restingOn ? 1.0f / std::tanh (restingDrive) : 1.0f;

        for (int i = 0; i < numSamples; i += floatsPerBatch)
        {
            const auto wetLevel = load (a.wetLevelDb + i);
            const auto gain = xsimd::select (wetLevel > Floats (-100.0f), xsimd::exp10 (wetLevel * Floats (0.05f)), Floats (0.0f));
            auto wetLeft = load (a.bandLeft + i) * gain;
            auto wetRight = a.bandRight != nullptr ? load (a.bandRight + i) * gain : Floats (0.0f);

            if (a.saturationPercent != nullptr)
            {
                const auto amount = clamp (load (a.saturationPercent + i) / Floats (100.0f), 0.0f, 1.0f);
                const auto on = amount > Floats (0.0001f);
                const auto drive = amount * Floats (9.0f) + Floats (1.0f);
                const auto normaliser = Floats (1.0f) / xsimd::tanh (drive);
                wetLeft = xsimd::select (on, xsimd::tanh (wetLeft * drive) * normaliser, wetLeft);
                wetRight = xsimd::select (on, xsimd::tanh (wetRight * drive) * normaliser, wetRight);
            }
            else if (restingOn)
            {
                wetLeft = xsimd::tanh (wetLeft * Floats (restingDrive)) * Floats (restingNormaliser);
                wetRight = xsimd::tanh (wetRight * Floats (restingDrive)) * Floats (restingNormaliser);
            }

            store (a.outputLeft + i, xsimd::tanh ((wetLeft * mix + load (a.inputLeft + i)) * ceiling) / ceiling);

            if (a.outputRight != nullptr)
                store (a.outputRight + i, xsimd::tanh ((wetRight * mix + load (a.inputRight + i)) * ceiling) / ceiling);
        }
    }

    static float sum (const float* samples, int numSamples)
    {
        auto total = Floats (0.0f);
        const auto whole = numSamples - numSamples % floatsPerBatch;

        for (int i = 0; i < whole; i += floatsPerBatch)
            total += load (samples + i);

        auto result = xsimd::hadd (total);

        for (int i = whole; i < numSamples; ++i)
            result += samples[i];

        return result;
    }

    /** 0, 1, 2, ... : each lane's offset from the start of its vector. Constant data, so that
        nothing is initialised on the audio thread. */
    struct alignas (64) LaneIndices
    {
        float values[16];
    };

    static constexpr LaneIndices laneIndices { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } };
    static_assert (floatsPerBatch <= 16);

    /** `current` moved up one lane with `first` in lane 0: each lane's previous sample. */
    static Floats shiftedIn (float first, Floats current)
    {
        alignas (64) std::array<float, Floats::size + 1> lanes {};
        lanes[0] = first;
        current.store_unaligned (lanes.data() + 1);
        return Floats::load_unaligned (lanes.data());
    }

    static VectorKernels table (const char* name)
    {
        return { bandPassResting, bandPassMoving, bandPassRecursions, detectorLevelsDb, programmeCoefficients, targetGainReductionDb, wetPathAndOutput, sum, name };
    }
};
} // namespace
} // namespace tessavore::engine
