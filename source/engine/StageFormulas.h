#pragma once

#include "CompressorTuning.h"

#include <cmath>
#include <xsimd/xsimd.hpp>

/** The formulas of the chain's memoryless stages, each written once for a single float and for a
    vector of them (an xsimd batch) alike: the engine's sample-by-sample paths and its vector
    kernels both call these, and the tests hold them against closed-form values.

    The vector kernels are compiled once per instruction set: like them, these sit in an unnamed
    namespace, so that no copy compiled for one instruction set can stand in for another's. */
namespace tessavore::engine::formulas
{
namespace
{
/** `select` for single floats, beside xsimd's for batches. */
inline float select (bool condition, float whenTrue, float whenFalse) { return condition ? whenTrue : whenFalse; }
using xsimd::select;

/** a / b and the square root, correctly rounded, for single floats and vectors alike. xsimd's
    NEON code refines an estimate of the reciprocal (of the root) instead, which lands a unit or
    two in the last place away from what x86 and the scalar chain compute, and the band-pass's
    coefficients near Nyquist magnify that; 64-bit ARM has the exact instructions. */
inline float quotient (float a, float b) { return a / b; }
inline float squareRoot (float x) { return std::sqrt (x); }

template <class Arch>
xsimd::batch<float, Arch> quotient (xsimd::batch<float, Arch> a, xsimd::batch<float, Arch> b)
{
#if defined(__aarch64__) || defined(_M_ARM64)
    return vdivq_f32 (a, b);
#else
    return a / b;
#endif
}

template <class Arch>
xsimd::batch<float, Arch> squareRoot (xsimd::batch<float, Arch> x)
{
#if defined(__aarch64__) || defined(_M_ARM64)
    return vsqrtq_f32 (x);
#else
    return xsimd::sqrt (x);
#endif
}

/** The output stage: slope 1 at zero, every finite sum bounded by 1 / the ceiling. */
template <typename T>
T softClip (T sum)
{
    using std::tanh;
    return quotient (tanh (sum * T (tuning::softClipCeiling)), T (tuning::softClipCeiling));
}

/** Whether a saturation amount (0 to 1) drives the band at all. */
template <typename T>
auto saturationIsOn (T amount)
{
    return amount > T (tuning::saturationOffBelow);
}

/** The saturator's drive at an amount from 0 to 1: 1 to 10. */
template <typename T>
T saturationDrive (T amount)
{
    return amount * T (tuning::saturationDriveSpan) + T (1.0f);
}

/** Whether a wet level in dB lets the band through at all. */
template <typename T>
auto wetPathIsOpen (T wetLevelDb)
{
    return wetLevelDb > T (tuning::wetPathFloorDb);
}

/** The gain computer: the reduction in dB for an envelope `overshoot` dB above the threshold.
    The ratio grows from 2.5 to 6 as the overshoot goes from -18 to +12 dB, through a soft knee
    3 dB either side of the threshold. */
template <typename T>
T targetGainReductionDb (T overshoot)
{
    using namespace tuning;

    // Multiplications by the constants' reciprocals, cheaper than the divisions and within a unit
    // in the last place of them. The clamp keeps a scalar clamp's order: below the bound first.
    const auto rise = (overshoot - T (ratioRiseStartDb)) * T (1.0f / ratioRiseSpanDb);
    const auto clampedRise = select (rise < T (0.0f), T (0.0f), select (T (1.0f) < rise, T (1.0f), rise));
    const auto ratio = T (lowestRatio) + T (ratioRise) * clampedRise;
    const auto slope = T (1.0f) - quotient (T (1.0f), ratio);
    const auto kneeInput = overshoot + T (kneeHalfWidthDb);
    const auto knee = slope * kneeInput * kneeInput * T (1.0f / (4.0f * kneeHalfWidthDb));
    return select (overshoot >= T (kneeHalfWidthDb),
                   overshoot * slope,
                   select (overshoot > T (-kneeHalfWidthDb), knee, T (0.0f)));
}
} // namespace
} // namespace tessavore::engine::formulas
