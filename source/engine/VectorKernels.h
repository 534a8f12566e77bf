#pragma once

#include <array>

/** The engine's stages, one table per instruction set; the engine takes the best one the
    processor supports when it is prepared. Everything in the chain that has no recursion is
    computed a vector at a time; the recursions run sample by sample (the band-pass a pair at a
    time), with selects in vector registers where a branch would follow the programme's noise.

    Every array is aligned to 64 bytes and padded so that whole vectors may be read and
    written past `numSamples`, up to the next multiple of 16 (the padding holds garbage). */
namespace tessavore::engine
{
/** What the wet path and the output stage read and write for one block. */
struct WetStageArrays
{
    const float* wetLevelDb; // makeup minus gain reduction, per sample
    const float* bandLeft;
    const float* bandRight; // null for mono
    const float* saturationPercent; // per sample; null while the saturation ramp rests
    float restingSaturationPercent; // used when saturationPercent is null
    float mix; // parallel amount, 0..1, for the whole block
    const float* inputLeft;
    const float* inputRight; // null for mono
    float* outputLeft; // neither aligned nor padded
    float* outputRight; // null for mono
};

/** A band-pass's two states, in double precision. */
struct BandPassStates
{
    double s1 = 0.0, s2 = 0.0;
};

/** The topology-preserving state-variable band-pass of coefficients g, g + 1/Q and h, written as
    a two-state recursion: s' = A s + B x, band = C s + D x. The same filter, with a chain of two
    multiply-adds from one sample's states to the next instead of seven dependent operations.
    Returns a11, a12, b1, a21, a22, b2, c1, c2 and d; T is double or a vector of doubles. */
template <class T>
std::array<T, 9> bandPassRecursionOf (T g, T gPlusR2, T h)
{
    const auto gh = g * h;
    const auto keep = T (1.0) - gh * gPlusR2; // how much of s1 the band output keeps
    return { T (1.0) - T (2.0) * gh * gPlusR2, T (-2.0) * gh, T (2.0) * gh, T (2.0) * g * keep, T (1.0) - T (2.0) * g * gh, T (2.0) * g * gh, keep, -gh, gh };
}

/** One sample's recursion, for the filters while the ramps rest. */
struct BandPassRecursion
{
    double a11, a12, b1, a21, a22, b2, c1, c2, d;

    static BandPassRecursion of (float g, float gPlusR2, float h) noexcept
    {
        const auto [a11, a12, b1, a21, a22, b2, c1, c2, d] =
            bandPassRecursionOf (static_cast<double> (g), static_cast<double> (gPlusR2), static_cast<double> (h));
        return { a11, a12, b1, a21, a22, b2, c1, c2, d };
    }

    std::array<double, 9> coefficients() const noexcept { return { a11, a12, b1, a21, a22, b2, c1, c2, d }; }
};

/** Two samples of the band-pass at once: the bands of samples n and n + 1 and the states of
    n + 2, all from the states of n. The chain from one pair's states to the next is the same two
    multiply-adds as one sample's, so the filter runs at twice the pace.

        band(n)     = C0 s + D0 x0
        band(n + 1) = C1 A0 s + C1 B0 x0 + D1 x1
        s(n + 2)    = A1 A0 s + A1 B0 x0 + B1 x1

    T is double, or a vector of doubles whose lanes are pairs of their own. */
template <class T>
struct BandPassPairOf
{
    T c1, c2, d0, e1, e2, f, d1, m11, m12, m21, m22, g1, g2, b1, b2;

    /** The pair of `first` at sample n and `second` at sample n + 1, each as
        bandPassRecursionOf() gives it. */
    static BandPassPairOf of (const std::array<T, 9>& first, const std::array<T, 9>& second)
    {
        const auto& [a11, a12, b1, a21, a22, b2, c1, c2, d] = first;
        const auto& [n11, n12, nb1, n21, n22, nb2, nc1, nc2, nd] = second;
        return { c1,
                 c2,
                 d,
                 nc1 * a11 + nc2 * a21,
                 nc1 * a12 + nc2 * a22,
                 nc1 * b1 + nc2 * b2,
                 nd,
                 n11 * a11 + n12 * a21,
                 n11 * a12 + n12 * a22,
                 n21 * a11 + n22 * a21,
                 n21 * a12 + n22 * a22,
                 n11 * b1 + n12 * b2,
                 n21 * b1 + n22 * b2,
                 nb1,
                 nb2 };
    }
};

using BandPassPair = BandPassPairOf<double>;

/** The pair of a recursion that holds for both samples. */
inline BandPassPair pairOf (const BandPassRecursion& r) noexcept
{
    return BandPassPair::of (r.coefficients(), r.coefficients());
}

/** Where the ramps may take the band-pass: pi / fs, the tangent's argument per Hz, and the
    limits of the cutoff and of Q. */
struct BandPassTuningLimits
{
    double piOverRate;
    float lowestCutoffHz, highestCutoffHz, lowestResonance, highestResonance;
};

/** Each sample's state-variable coefficients, as floats: g, g + 1/Q and h. */
struct BandPassTunings
{
    float* g;
    float* gPlusR2;
    float* h;
};

/** Each sample's band-pass step while the ramps move, one array per coefficient: the
    recursion of bandPassRecursionOf() with the input's share and the second state's gathered
    into one factor u = x - s2, so that a step takes six coefficients instead of nine:

        band = keep s1 + gh u,    s1' = a11 s1 + 2gh u,    s2' = s2 + a21 s1 + b2 u */
struct BandPassSteps
{
    double* keep;
    double* gh;
    double* a11;
    double* twoGh;
    double* a21;
    double* b2;
};

/** What the compressor's recursions carry from one sample to the next, in dB. */
struct DynamicsStates
{
    float envelopeDb, averageDb, thresholdDb, gainReductionDb, makeupDb;
};

/** What the compressor reads and writes for one block, per sample. */
struct DynamicsArrays
{
    const float* levelDb;
    const float* envelopeAttack;
    const float* envelopeRelease;
    const float* gainReductionRelease;
    float* envelopeDb;
    float* thresholdDb;
    float* targetDb;
    float* wetLevelDb; // makeup minus gain reduction
};

/** The compressor's fixed one-pole coefficients at the prepared sample rate. */
struct DynamicsCoefficients
{
    float average, threshold, makeup, gainReductionAttack;
};

struct VectorKernels
{
    /** The two band-pass filters over a block with resting coefficients, two samples at a
        time, both channels in one pass; `right` and `bandRight` are null for mono. An odd last
        sample runs on `recursion` alone. */
    void (*bandPassResting) (const float* left, const float* right, float* bandLeft, float* bandRight, int numSamples, BandPassStates& leftStates, BandPassStates& rightStates, const BandPassPair& pair, const BandPassRecursion& recursion);

    /** The same while the ramps move, a sample at a time, each on its own step from
        bandPassSteps(). */
    void (*bandPassMoving) (const float* left, const float* right, float* bandLeft, float* bandRight, int numSamples, BandPassStates& leftStates, BandPassStates& rightStates, const BandPassSteps& steps);

    /** Each sample's step from its cutoff and Q as the ramps give them: both limited, the
        tangent of pi * fc / fs in double precision and rounded to float as the state-variable
        filter rounds it, 1/Q and h in float (into `tunings`), and the step's coefficients from
        those in double. */
    void (*bandPassSteps) (const float* cutoffHz, const float* resonances, const BandPassTuningLimits& limits, const BandPassTunings& tunings, const BandPassSteps& steps, int numSamples);

    /** Detector level in dB of each sample's band (RMS of the pair, or |left| for mono),
        floored at -120; returns the block's largest. */
    float (*detectorLevelsDb) (const float* bandLeft, const float* bandRight, float* levelDb, int numSamples);

    /** Each sample's candidate one-pole coefficients, from the level change since the previous
        sample: the envelope's attack and release and the gain reduction's release. */
    void (*programmeCoefficients) (const float* levelDb,
                                   float previousLevelDb,
                                   float samplesPerMs,
                                   float* envelopeAttack,
                                   float* envelopeRelease,
                                   float* gainReductionRelease,
                                   int numSamples);

    /** The compressor, sample by sample: the envelope (attack or release, whichever way the
        detector lies), the long-term average and the threshold that trails it, the gain
        computer, and the gain reduction's attack or release toward its target with the makeup
        that follows it. Returns the largest reduction. */
    float (*dynamics) (const DynamicsArrays& arrays, int numSamples, DynamicsStates& states, const DynamicsCoefficients& coefficients);

    /** Wet gain, saturator, parallel mix onto the untouched input, and the soft clipper.
        Returns the sum of the samples written, finite exactly when every one of them is. */
    float (*wetPathAndOutput) (const WetStageArrays& arrays, int numSamples);

    /** Copies the caller's samples (`right` and `stagedRight` null for mono; the caller's need
        no alignment or padding) into the scratch arrays and returns the sum of them all: finite
        exactly when every sample is finite and the sum does not overflow. */
    float (*stageInput) (const float* left, const float* right, float* stagedLeft, float* stagedRight, int numSamples);

    const char* instructionSet;
};

/** Each instruction set's table, compiled in a translation unit of its own with that set's
    flags, so that nothing outside it is built for a processor that may not have them. */
#if defined(__x86_64__) || defined(_M_X64)
VectorKernels vectorKernelsSse2();
VectorKernels vectorKernelsAvx2();
#elif defined(__aarch64__) || defined(_M_ARM64)
VectorKernels vectorKernelsNeon();
#endif

/** The best table for this processor, chosen once. */
const VectorKernels& vectorKernels() noexcept;

/** Every table this build carries that this processor can run, best first. */
int numAvailableVectorKernels() noexcept;
const VectorKernels& availableVectorKernels (int index) noexcept;

inline constexpr int vectorPadding = 16;
} // namespace tessavore::engine
