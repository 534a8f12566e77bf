#pragma once

// Included once per instruction set, each time by a source compiled for it. Everything here
// sits in an unnamed namespace so that no copy compiled for one instruction set can stand in
// for another's at link time.

#include "CompressorTuning.h"
#include "FastMaths.h"
#include "StageFormulas.h"
#include "VectorKernels.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>

namespace tessavore::engine
{
namespace
{
/** Arch: the widest vectors, for the stages computed a vector at a time. LaneArch: 128-bit
    vectors, whose lanes carry the two channels of the band-pass and, in lane 0 alone, the
    compressor's serial recursions. */
template <class Arch, class LaneArch, bool fusedMultiplyAdd>
struct Kernels : FastMaths<Arch, LaneArch, fusedMultiplyAdd>
{
    using Maths = FastMaths<Arch, LaneArch, fusedMultiplyAdd>;
    using Floats = typename Maths::Floats;
    using Doubles = typename Maths::Doubles;
    using Channels = typename Maths::Channels; // left and right
    using Lane = xsimd::batch<float, LaneArch>; // lane 0 counts
    using Maths::decibelsOf;
    using Maths::exponential;
    using Maths::ln10;
    using Maths::mulAdd;
    static constexpr int floatsPerBatch = static_cast<int> (Floats::size);
    static constexpr int doublesPerBatch = static_cast<int> (Doubles::size);
    static_assert (Channels::size == 2);

    static Floats load (const float* p) { return Floats::load_aligned (p); }
    static void store (float* p, Floats v) { v.store_aligned (p); }

    template <class Batch>
    static Batch clamp (Batch v, float lower, float upper)
    {
        // The same order as a scalar clamp: below the lower bound first.
        return xsimd::select (v < Batch (lower), Batch (lower), xsimd::select (Batch (upper) < v, Batch (upper), v));
    }

    //==============================================================================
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

    /** Two samples: their bands, and the states two samples on. T is double for one channel
        or Channels for both. */
    template <class T>
    static void bandPassPairStep (T& s1, T& s2, const BandPassPairOf<T>& p, T x0, T x1, T& band0, T& band1)
    {
        band0 = mulAdd (p.c1, s1, mulAdd (p.c2, s2, p.d0 * x0));
        band1 = mulAdd (p.e1, s1, mulAdd (p.e2, s2, mulAdd (p.f, x0, p.d1 * x1)));
        const auto fromInputs1 = mulAdd (p.g1, x0, p.b1 * x1);
        const auto fromInputs2 = mulAdd (p.g2, x0, p.b2 * x1);
        const auto next1 = mulAdd (p.m11, s1, mulAdd (p.m12, s2, fromInputs1));
        s2 = mulAdd (p.m21, s1, mulAdd (p.m22, s2, fromInputs2));
        s1 = next1;
    }

    static Channels bothChannels (double left, double right)
    {
#if defined(__x86_64__) || defined(_M_X64)
        return _mm_set_pd (right, left);
#else
        alignas (16) const double lanes[] { left, right };
        return Channels::load_aligned (lanes);
#endif
    }

    static BandPassPairOf<Channels> onBothChannels (const BandPassPair& p)
    {
        return { Channels (p.c1), Channels (p.c2), Channels (p.d0), Channels (p.e1), Channels (p.e2), Channels (p.f), Channels (p.d1), Channels (p.m11), Channels (p.m12), Channels (p.m21), Channels (p.m22), Channels (p.g1), Channels (p.g2), Channels (p.b1), Channels (p.b2) };
    }

    /** Both channels' samples n and n + 1, widened: x0 = (left n, right n), x1 = (left n + 1,
        right n + 1). */
    static void loadBothChannels (const float* left, const float* right, Channels& x0, Channels& x1)
    {
        x0 = bothChannels (static_cast<double> (left[0]), static_cast<double> (right[0]));
        x1 = bothChannels (static_cast<double> (left[1]), static_cast<double> (right[1]));
    }

    /** Both channels' bands of samples n and n + 1, rounded to floats. */
    static void storeBothChannels (float* left, float* right, Channels band0, Channels band1)
    {
#if defined(__x86_64__) || defined(_M_X64)
        const auto bands = _mm_unpacklo_ps (_mm_cvtpd_ps (band0), _mm_cvtpd_ps (band1)); // l0 l1 r0 r1
        _mm_storel_pi (reinterpret_cast<__m64*> (left), bands);
        _mm_storeh_pi (reinterpret_cast<__m64*> (right), bands);
#else
        alignas (16) double bands[4];
        band0.store_aligned (bands);
        band1.store_aligned (bands + 2);
        left[0] = static_cast<float> (bands[0]);
        right[0] = static_cast<float> (bands[1]);
        left[1] = static_cast<float> (bands[2]);
        right[1] = static_cast<float> (bands[3]);
#endif
    }

    static void storeStates (Channels s1, Channels s2, BandPassStates& leftStates, BandPassStates& rightStates)
    {
        alignas (16) double states[4];
        s1.store_aligned (states);
        s2.store_aligned (states + 2);
        leftStates = { states[0], states[2] };
        rightStates = { states[1], states[3] };
    }

    /** The filters over a block with resting coefficients, a pair of samples at a time; an odd
        last sample runs on `last`. */
    static void bandPassResting (const float* left, const float* right, float* bandLeft, float* bandRight, int numSamples, BandPassStates& leftStates, BandPassStates& rightStates, const BandPassPair& pair, const BandPassRecursion& last)
    {
        const auto whole = numSamples & ~1;

        if (right != nullptr)
        {
            auto s1 = bothChannels (leftStates.s1, rightStates.s1), s2 = bothChannels (leftStates.s2, rightStates.s2);
            const auto p = onBothChannels (pair);

            for (int i = 0; i < whole; i += 2)
            {
                Channels x0, x1, band0, band1;
                loadBothChannels (left + i, right + i, x0, x1);
                bandPassPairStep (s1, s2, p, x0, x1, band0, band1);
                storeBothChannels (bandLeft + i, bandRight + i, band0, band1);
            }

            storeStates (s1, s2, leftStates, rightStates);

            if (whole < numSamples)
            {
                bandLeft[whole] = bandPassStep (leftStates, left[whole], last);
                bandRight[whole] = bandPassStep (rightStates, right[whole], last);
            }
        }
        else
        {
            auto s1 = leftStates.s1, s2 = leftStates.s2;

            for (int i = 0; i < whole; i += 2)
            {
                double band0, band1;
                bandPassPairStep (s1, s2, pair, static_cast<double> (left[i]), static_cast<double> (left[i + 1]), band0, band1);
                bandLeft[i] = static_cast<float> (band0);
                bandLeft[i + 1] = static_cast<float> (band1);
            }

            leftStates = { s1, s2 };

            if (whole < numSamples)
                bandLeft[whole] = bandPassStep (leftStates, left[whole], last);
        }
    }

    /** One sample on its own step: the band from the present states, then the states move on.
        T is double for one channel or Channels for both. */
    template <class T>
    static T bandPassMovingStep (T& s1, T& s2, T x, const BandPassSteps& steps, int i)
    {
        const auto u = x - s2;
        const auto band = mulAdd (T (steps.gh[i]), u, T (steps.keep[i]) * s1);
        const auto next1 = mulAdd (T (steps.twoGh[i]), u, T (steps.a11[i]) * s1);
        s2 = mulAdd (T (steps.b2[i]), u, mulAdd (T (steps.a21[i]), s1, s2));
        s1 = next1;
        return band;
    }

    static void bandPassMoving (const float* left, const float* right, float* bandLeft, float* bandRight, int numSamples, BandPassStates& leftStates, BandPassStates& rightStates, const BandPassSteps& stepArrays)
    {
        // A copy, so that the arrays' addresses stay in registers: the bands written could
        // otherwise be the struct itself, as far as the compiler knows.
        const auto steps = stepArrays;

        if (right != nullptr)
        {
            auto s1 = bothChannels (leftStates.s1, rightStates.s1), s2 = bothChannels (leftStates.s2, rightStates.s2);
            const auto whole = numSamples & ~1;

            for (int i = 0; i < whole; i += 2)
            {
                Channels x0, x1;
                loadBothChannels (left + i, right + i, x0, x1);
                const auto band0 = bandPassMovingStep (s1, s2, x0, steps, i);
                const auto band1 = bandPassMovingStep (s1, s2, x1, steps, i + 1);
                storeBothChannels (bandLeft + i, bandRight + i, band0, band1);
            }

            if (whole < numSamples)
            {
                alignas (16) double band[2];
                bandPassMovingStep (s1, s2, bothChannels (static_cast<double> (left[whole]), static_cast<double> (right[whole])), steps, whole).store_aligned (band);
                bandLeft[whole] = static_cast<float> (band[0]);
                bandRight[whole] = static_cast<float> (band[1]);
            }

            storeStates (s1, s2, leftStates, rightStates);
        }
        else
        {
            auto s1 = leftStates.s1, s2 = leftStates.s2;

            for (int i = 0; i < numSamples; ++i)
                bandLeft[i] = static_cast<float> (bandPassMovingStep (s1, s2, static_cast<double> (left[i]), steps, i));

            leftStates = { s1, s2 };
        }
    }

    //==============================================================================
    static void bandPassSteps (const float* cutoffHz, const float* resonances, const BandPassTuningLimits& limits, const BandPassTunings& tunings, const BandPassSteps& stepArrays, int numSamples)
    {
        // Copies, so that the limits and the arrays' addresses stay in registers: the values
        // written could otherwise be the structs themselves, as far as the compiler knows.
        const auto t = tunings;
        const auto steps = stepArrays;
        const auto piOverRate = Doubles (limits.piOverRate);
        const auto lowestCutoff = Doubles (limits.lowestCutoffHz), highestCutoff = Doubles (limits.highestCutoffHz);
        const auto lowestResonance = Floats (limits.lowestResonance), highestResonance = Floats (limits.highestResonance);

        // The tangent's argument pi * fc / fs in double, as the filter has it, brought into
        // [0, pi/4] there: above pi/4 the tangent is the cotangent of pi/2 - x. The reduced
        // argument goes on as a float, negative where the cotangent is meant. The limits as minima
        // and maxima, which compile to no branches: the ramps hold finite values only.
        constexpr double halfPiHigh = 1.5707963267948966192, halfPiLow = 6.123233995736766036e-17;

        for (int i = 0; i < numSamples; i += doublesPerBatch)
        {
            const auto x = piOverRate * xsimd::min (xsimd::max (loadAsDoubles (cutoffHz + i), lowestCutoff), highestCutoff);
            storeAsFloats (t.g + i, xsimd::select (x > Doubles (0.78539816339744830962), x - Doubles (halfPiHigh) - Doubles (halfPiLow), x));
        }

        for (int i = 0; i < numSamples; i += floatsPerBatch)
        {
            const auto reduced = load (t.g + i);
            const auto tangentOfReduced = Maths::tangentUpToQuarterPi (xsimd::abs (reduced));
            const auto g = xsimd::select (reduced < Floats (0.0f), formulas::quotient (Floats (1.0f), tangentOfReduced), tangentOfReduced);
            const auto r2 = formulas::quotient (Floats (1.0f), xsimd::min (xsimd::max (load (resonances + i), lowestResonance), highestResonance));
            store (t.g + i, g);
            store (t.gPlusR2 + i, g + r2);
            store (t.h + i, formulas::quotient (Floats (1.0f), Floats (1.0f) + r2 * g + g * g));
        }

        for (int i = 0; i < numSamples; i += doublesPerBatch)
        {
            // As bandPassRecursionOf() has them.
            const auto g = loadAsDoubles (t.g + i), gPlusR2 = loadAsDoubles (t.gPlusR2 + i);
            const auto gh = g * loadAsDoubles (t.h + i);
            const auto keep = Doubles (1.0) - gh * gPlusR2;
            keep.store_aligned (steps.keep + i);
            gh.store_aligned (steps.gh + i);
            (Doubles (1.0) - Doubles (2.0) * gh * gPlusR2).store_aligned (steps.a11 + i);
            (Doubles (2.0) * gh).store_aligned (steps.twoGh + i);
            (Doubles (2.0) * g * keep).store_aligned (steps.a21 + i);
            (Doubles (2.0) * g * gh).store_aligned (steps.b2 + i);
        }
    }

    /** Doubles rounded to floats, stored contiguously. */
    static void storeAsFloats (float* destination, Doubles v)
    {
#if defined(__AVX__)
        _mm_store_ps (destination, _mm256_cvtpd_ps (v));
#elif defined(__x86_64__) || defined(_M_X64)
        _mm_storel_pi (reinterpret_cast<__m64*> (destination), _mm_cvtpd_ps (v));
#else
        vst1_f32 (destination, vcvt_f32_f64 (v));
#endif
    }

    /** As many floats as Doubles holds, widened. */
    static Doubles loadAsDoubles (const float* source)
    {
#if defined(__AVX__)
        return _mm256_cvtps_pd (_mm_load_ps (source));
#elif defined(__x86_64__) || defined(_M_X64)
        return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (source))));
#else
        return vcvt_f64_f32 (vld1_f32 (source));
#endif
    }

    //==============================================================================
    static void storeLane (float* destination, Lane v)
    {
#if defined(__x86_64__) || defined(_M_X64)
        _mm_store_ss (destination, v);
#else
        vst1q_lane_f32 (destination, v, 0);
#endif
    }

    // The dynamics' one-poles round as the reference chain does, multiply and add apart: their
    // time constants run to a second, over which a fused multiply-add's different rounding
    // would drift the levels by hundredths of a dB.
    //
    // Two loops, one per chain of dependent operations, with the gain computer a vector at a
    // time between them: on the processors measured this beats a single loop, where the gain
    // computer's latency sits between the chains.
    static float dynamics (const DynamicsArrays& a, int numSamples, DynamicsStates& states, const DynamicsCoefficients& coefficients)
    {
        const auto one = Lane (1.0f);
        auto envelope = Lane (states.envelopeDb), average = Lane (states.averageDb), threshold = Lane (states.thresholdDb);
        const auto averageKeep = Lane (coefficients.average), averageRest = Lane (1.0f - coefficients.average);
        const auto thresholdKeep = Lane (coefficients.threshold), thresholdRest = Lane (1.0f - coefficients.threshold);

        for (int i = 0; i < numSamples; ++i)
        {
            // The envelope attacks while below the detector, releases otherwise.
            const auto detector = Lane (a.levelDb[i]);
            const auto envelopeAttack = Lane (a.envelopeAttack[i]), envelopeRelease = Lane (a.envelopeRelease[i]);
            const auto attacking = envelope * envelopeAttack + (one - envelopeAttack) * detector;
            const auto releasing = envelope * envelopeRelease + (one - envelopeRelease) * detector;
            envelope = xsimd::select (envelope < detector, attacking, releasing);

            // The threshold trails the long-term average by 8 dB. The limits as a maximum and a
            // minimum, which let a NaN through as the comparisons would.
            average = average * averageKeep + averageRest * envelope;
            threshold = xsimd::min (Lane (tuning::highestThresholdDb),
                                    xsimd::max (Lane (tuning::lowestThresholdDb),
                                                threshold * thresholdKeep + thresholdRest * (average - Lane (tuning::thresholdBelowAverageDb))));

            storeLane (a.envelopeDb + i, envelope);
            storeLane (a.thresholdDb + i, threshold);
        }

        for (int i = 0; i < numSamples; i += floatsPerBatch)
            store (a.targetDb + i, formulas::targetGainReductionDb (load (a.envelopeDb + i) - load (a.thresholdDb + i)));

        auto gainReduction = Lane (states.gainReductionDb), makeup = Lane (states.makeupDb), peak = Lane (0.0f);
        const auto attack = Lane (coefficients.gainReductionAttack), attackRest = Lane (1.0f - coefficients.gainReductionAttack);
        const auto makeupKeep = Lane (coefficients.makeup), makeupRest = Lane (1.0f - coefficients.makeup);

        for (int i = 0; i < numSamples; ++i)
        {
            // The gain reduction attacks toward a deeper target, releases toward a shallower one.
            const auto target = Lane (a.targetDb[i]);
            const auto release = Lane (a.gainReductionRelease[i]);
            const auto deepening = gainReduction * attack + attackRest * target;
            const auto easing = gainReduction * release + (one - release) * target;
            gainReduction = xsimd::select (target > gainReduction, deepening, easing);
            peak = xsimd::max (peak, gainReduction);

            // The makeup gives back 85 % of the reduction, more slowly.
            makeup = makeup * makeupKeep + makeupRest * (gainReduction * Lane (tuning::makeupShare));
            storeLane (a.wetLevelDb + i, makeup - gainReduction);
        }

        storeLane (&states.envelopeDb, envelope);
        storeLane (&states.averageDb, average);
        storeLane (&states.thresholdDb, threshold);
        storeLane (&states.gainReductionDb, gainReduction);
        storeLane (&states.makeupDb, makeup);
        float largest;
        storeLane (&largest, peak);
        return largest;
    }

    //==============================================================================
    static float detectorLevelsDb (const float* bandLeft, const float* bandRight, float* levelDb, int numSamples)
    {
        auto peak = Floats (tuning::floorDb);

        for (int i = 0; i < numSamples; i += floatsPerBatch)
        {
            const auto left = load (bandLeft + i);
            const auto level = bandRight != nullptr ? formulas::squareRoot ((left * left + load (bandRight + i) * load (bandRight + i)) * Floats (0.5f))
                                                    : xsimd::abs (left);
            const auto gain = level + Floats (1.0e-8f);
            const auto db = xsimd::select (gain > Floats (0.0f), xsimd::max (Floats (tuning::floorDb), decibelsOf (gain)), Floats (tuning::floorDb));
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
        const auto coefficient = [&k] (Floats milliseconds)
        { return exponential (formulas::quotient (Floats (-1.0f), xsimd::max (milliseconds, Floats (tuning::shortestTimeConstantMs)) * k)); };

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

    static float wetPathAndOutput (const WetStageArrays& arrays, int numSamples)
    {
        using namespace formulas;
        const auto a = arrays; // a copy, whose addresses stay in registers
        const auto mix = Floats (a.mix);
        auto total = Floats (0.0f);

        // A resting saturation ramp gives the same drive for the whole block.
        const auto restingAmount = std::clamp (a.restingSaturationPercent / 100.0f, 0.0f, 1.0f);
        const auto restingOn = saturationIsOn (restingAmount);
        const auto restingDrive = saturationDrive (restingAmount);
        const auto restingNormaliser = restingOn ? 1.0f / std::tanh (restingDrive) : 1.0f;

        for (int i = 0; i < numSamples; i += floatsPerBatch)
        {
            const auto wetLevel = load (a.wetLevelDb + i);
            const auto gain = xsimd::select (wetPathIsOpen (wetLevel), exponential (wetLevel * Floats (0.05f * ln10)), Floats (0.0f));
            auto wetLeft = load (a.bandLeft + i) * gain;
            auto wetRight = a.bandRight != nullptr ? load (a.bandRight + i) * gain : Floats (0.0f);

            if (a.saturationPercent != nullptr)
            {
                const auto amount = clamp (quotient (load (a.saturationPercent + i), Floats (100.0f)), 0.0f, 1.0f);
                const auto on = saturationIsOn (amount);
                const auto drive = saturationDrive (amount);
                const auto normaliser = quotient (Floats (1.0f), xsimd::tanh (drive));
                wetLeft = xsimd::select (on, xsimd::tanh (wetLeft * drive) * normaliser, wetLeft);
                wetRight = xsimd::select (on, xsimd::tanh (wetRight * drive) * normaliser, wetRight);
            }
            else if (restingOn)
            {
                wetLeft = xsimd::tanh (wetLeft * Floats (restingDrive)) * Floats (restingNormaliser);
                wetRight = xsimd::tanh (wetRight * Floats (restingDrive)) * Floats (restingNormaliser);
            }

            total += storeOutput (a.outputLeft + i, softClip (wetLeft * mix + load (a.inputLeft + i)), numSamples - i);

            if (a.outputRight != nullptr)
                total += storeOutput (a.outputRight + i, softClip (wetRight * mix + load (a.inputRight + i)), numSamples - i);
        }

        return sumOfLanes (total);
    }

    /** The output goes to the caller's buffer, which has neither alignment nor padding: a whole
        vector where it fits, the last few samples one by one. Returns the samples written, with
        zeros in the lanes past the end. */
    static Floats storeOutput (float* destination, Floats v, int remaining)
    {
        if (remaining >= floatsPerBatch)
        {
            v.store_unaligned (destination);
            return v;
        }

        alignas (64) float lanes[Floats::size];
        v.store_aligned (lanes);
        std::copy (lanes, lanes + remaining, destination);
        std::fill (lanes + remaining, lanes + Floats::size, 0.0f);
        return Floats::load_aligned (lanes);
    }

    static float stageInput (const float* left, const float* right, float* stagedLeft, float* stagedRight, int numSamples)
    {
        auto total = Floats (0.0f);
        const auto whole = numSamples - numSamples % floatsPerBatch;

        for (int i = 0; i < whole; i += floatsPerBatch)
        {
            const auto x = Floats::load_unaligned (left + i);
            store (stagedLeft + i, x);
            total += x;
        }

        if (right != nullptr)
        {
            for (int i = 0; i < whole; i += floatsPerBatch)
            {
                const auto x = Floats::load_unaligned (right + i);
                store (stagedRight + i, x);
                total += x;
            }
        }

        auto result = sumOfLanes (total);

        for (int i = whole; i < numSamples; ++i)
        {
            result += stagedLeft[i] = left[i];

            if (right != nullptr)
                result += stagedRight[i] = right[i];
        }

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
        return { bandPassResting, bandPassMoving, bandPassSteps, detectorLevelsDb, programmeCoefficients, dynamics, wetPathAndOutput, stageInput, name };
    }
};
} // namespace
} // namespace tessavore::engine
