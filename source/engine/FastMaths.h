#pragma once

// Included once per instruction set, by VectorKernelsImpl.h: like the kernels, everything here
// sits in an unnamed namespace, so that no copy compiled for one instruction set can stand in for
// another's at link time.

#include <xsimd/xsimd.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace tessavore::engine
{
namespace
{
// xsimd 11 renamed the two calls below that the engine needs, and Debian 12 ships 8.1 where
// Debian 13 ships 13.x, so the engine takes them from here, in the form of the headers at hand.

/** The bits of `v` read as a vector of To's element type. */
template <class To, class From>
To reinterpretBits (From v)
{
#if XSIMD_VERSION_MAJOR >= 11
    return xsimd::bitwise_cast<typename To::value_type> (v);
#else
    return xsimd::bitwise_cast<To> (v);
#endif
}

/** The sum of a vector's lanes. */
template <class Batch>
typename Batch::value_type sumOfLanes (Batch v)
{
#if XSIMD_VERSION_MAJOR >= 11
    return xsimd::reduce_add (v);
#else
    return xsimd::hadd (v);
#endif
}

/** The fast maths of the vector kernels: multiply-adds fused or not as the instruction set
    allows, the filters' tangent, and a lean exponential and logarithm. */
template <class Arch, class LaneArch, bool fusedMultiplyAdd>
struct FastMaths
{
    using Floats = xsimd::batch<float, Arch>;
    using Doubles = xsimd::batch<double, Arch>;
    using Channels = xsimd::batch<double, LaneArch>;

    template <class T>
    static T mulAdd (T a, T b, T c)
    {
        if constexpr (! fusedMultiplyAdd)
            return a * b + c;
        else if constexpr (std::is_same_v<T, double>)
            return std::fma (a, b, c);
#if defined(__FMA__)
        // xsimd fuses 128-bit vectors only where AVX is off.
        else if constexpr (std::is_same_v<T, Channels>)
            return _mm_fmadd_pd (a, b, c);
#endif
        else
            return xsimd::fma (a, b, c);
    }

    /** tan y for 0 <= y <= pi/4, in float: y + y^3 P(y^2), the single-precision minimax
        polynomial (within two units in the last place of the tangent rounded to float). */
    static Floats tangentUpToQuarterPi (Floats y)
    {
        const auto z = y * y;
        auto p = Floats (9.38540185543e-3f);
        p = mulAdd (p, z, Floats (3.11992232697e-3f));
        p = mulAdd (p, z, Floats (2.44301354525e-2f));
        p = mulAdd (p, z, Floats (5.34112807005e-2f));
        p = mulAdd (p, z, Floats (1.33387994085e-1f));
        p = mulAdd (p, z, Floats (3.33331568548e-1f));
        return mulAdd (p, y * z, y);
    }

    // The exponential and the logarithm, leaner than the library's: the classic single-precision
    // series, accurate to a few units in the last place, with NaN carried through so that the
    // engine's checks still see an overflow.
    static constexpr float ln10 = 2.302585093f;

    /** e^x: 2^n e^r with n = round (x / ln 2), a polynomial for e^r, and 2^n built in the
        exponent bits. Limited so that 2^n stays a normal float. */
    static Floats exponential (Floats x)
    {
        using Ints = xsimd::batch<int32_t, Arch>;
        x = xsimd::max (Floats (-87.0f), xsimd::min (Floats (88.0f), x));
        const auto n = xsimd::nearbyint (x * Floats (1.44269504088896341f));
        const auto r = mulAdd (n, Floats (2.12194440e-4f), mulAdd (n, Floats (-0.693359375f), x));
        auto p = Floats (1.9875691500e-4f);
        p = mulAdd (p, r, Floats (1.3981999507e-3f));
        p = mulAdd (p, r, Floats (8.3334519073e-3f));
        p = mulAdd (p, r, Floats (4.1665795894e-2f));
        p = mulAdd (p, r, Floats (1.6666665459e-1f));
        p = mulAdd (p, r, Floats (5.0000001201e-1f));
        const auto twoToTheN = reinterpretBits<Floats> ((xsimd::to_int (n) + Ints (127)) << 23);
        return (mulAdd (p, r * r, r) + Floats (1.0f)) * twoToTheN;
    }

    /** 20 log10 x for positive normal x: ln of the mantissa by a polynomial, plus the
        exponent's share; +Inf stays +Inf. */
    static Floats decibelsOf (Floats x)
    {
        using Ints = xsimd::batch<int32_t, Arch>;
        const auto bits = reinterpretBits<Ints> (x);
        auto exponent = xsimd::to_float ((bits >> 23) - Ints (127));
        auto m = reinterpretBits<Floats> ((bits & Ints (0x007fffff)) | Ints (0x3f800000)); // in [1, 2)
        const auto high = m > Floats (1.41421356f);
        m = xsimd::select (high, m * Floats (0.5f), m);
        exponent = xsimd::select (high, exponent + Floats (1.0f), exponent);
        const auto f = m - Floats (1.0f); // within [sqrt(1/2) - 1, sqrt(2) - 1]
        const auto z = f * f;
        auto p = Floats (7.0376836292e-2f);
        p = mulAdd (p, f, Floats (-1.1514610310e-1f));
        p = mulAdd (p, f, Floats (1.1676998740e-1f));
        p = mulAdd (p, f, Floats (-1.2420140846e-1f));
        p = mulAdd (p, f, Floats (1.4249322787e-1f));
        p = mulAdd (p, f, Floats (-1.6668057665e-1f));
        p = mulAdd (p, f, Floats (2.0000714765e-1f));
        p = mulAdd (p, f, Floats (-2.4999993993e-1f));
        p = mulAdd (p, f, Floats (3.3333331174e-1f));
        const auto lnMantissa = f + mulAdd (p * f, z, Floats (-0.5f) * z);
        const auto ln = mulAdd (exponent, Floats (0.693147180559945f), lnMantissa);
        return xsimd::select (x < Floats (std::numeric_limits<float>::infinity()), ln * Floats (20.0f / ln10), x);
    }
};
} // namespace
} // namespace tessavore::engine
