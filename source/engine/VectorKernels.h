#pragma once

/** The engine's vectorised stages: everything in the chain that has no recursion, computed
    for a whole block at once. One table per instruction set; the engine takes the best one
    the processor supports when it is prepared.

    Every array is aligned to 64 bytes and padded so that whole vectors may be read and
    written past `numSamples`, up to the next multiple of 16 (the padding holds garbage). */
namespace tessavore::engine
{
/** What the wet path and the output stage read and write for one block. */
struct WetStageArrays
{
    const float* wetLevelDb;          // makeup minus gain reduction, per sample
    const float* bandLeft;
    const float* bandRight;           // null for mono
    const float* saturationPercent;   // per sample; null while the saturation ramp rests
    float restingSaturationPercent;   // used when saturationPercent is null
    float mix;                        // parallel amount, 0..1, for the whole block
    const float* inputLeft;
    const float* inputRight;          // null for mono
    float* outputLeft;
    float* outputRight;               // null for mono
};

/** A band-pass's two states, in double precision. */
struct BandPassStates
{
    double s1 = 0.0, s2 = 0.0;
};

/** The topology-preserving state-variable band-pass of coefficients g, g + 1/Q and h, written as
    a two-state recursion: s' = A s + B x, band = C s + D x. The same filter, with a chain of two
    multiply-adds from one sample's states to the next instead of seven dependent operations. */
struct BandPassRecursion
{
    double a11, a12, b1, a21, a22, b2, c1, c2, d;

    static BandPassRecursion of (float g, float gPlusR2, float h) noexcept
    {
        const auto gd = static_cast<double> (g), ad = static_cast<double> (gPlusR2), hd = static_cast<double> (h);
        const auto gh = gd * hd;
        const auto keep = 1.0 - gh * ad; // how much of s1 the band output keeps
        return { 1.0 - 2.0 * gh * ad, -2.0 * gh, 2.0 * gh, 2.0 * gd * keep, 1.0 - 2.0 * gd * gh, 2.0 * gd * gh, keep, -gh, gh };
    }
};

/** BandPassRecursion per sample, one array per coefficient. */
struct BandPassRecursionArrays
{
    double* a11;
    double* a12;
    double* b1;
    double* a21;
    double* a22;
    double* b2;
    double* c1;
    double* c2;
    double* d;
};

struct VectorKernels
{
    /** The two band-pass filters over a block with resting coefficients; `right` and
        `bandRight` are null for mono. Serial, but both channels in one pass. */
    void (*bandPassResting) (const float* left, const float* right, float* bandLeft, float* bandRight, int numSamples,
                             BandPassStates& leftStates, BandPassStates& rightStates, const BandPassRecursion& recursion);

    /** The same while the ramps move, with each sample's recursion from bandPassRecursions(). */
    void (*bandPassMoving) (const float* left, const float* right, float* bandLeft, float* bandRight, int numSamples,
                            BandPassStates& leftStates, BandPassStates& rightStates, const BandPassRecursionArrays& recursions);

    /** Each sample's recursion from its cutoff's tangent argument pi * fc / fs and its Q: the
        tangent in double precision; g, 1/Q and h rounded to float as the state-variable
        filter rounds them. */
    void (*bandPassRecursions) (const double* tangentArguments, const float* resonances, BandPassRecursionArrays& recursions, int numSamples);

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

    /** The gain computer: ratio from the overshoot, soft knee 6 dB wide around the threshold. */
    void (*targetGainReductionDb) (const float* envelopeDb, const float* thresholdDb, float* targetDb, int numSamples);

    /** Wet gain, saturator, parallel mix onto the untouched input, and the soft clipper. */
    void (*wetPathAndOutput) (const WetStageArrays& arrays, int numSamples);

    /** The sum of the samples; finite exactly when every sample is finite and the sum does
        not overflow. */
    float (*sum) (const float* samples, int numSamples);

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
