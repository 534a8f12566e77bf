// The chain's memoryless stages on their own, for single floats and for the widest vectors the
// machine has, against values worked out by hand from the curves' definitions.

#include <StageFormulas.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

namespace
{
namespace formulas = tessavore::engine::formulas;
using Floats = xsimd::batch<float>;

/** A formula applied to a vector holding `x` in every lane, read back from its first lane, and
    checked to agree in every lane. */
template <typename Formula>
float throughVector (Formula formula, float x)
{
    std::array<float, Floats::size> lanes {};
    formula (Floats (x)).store_unaligned (lanes.data());

    for (const auto lane : lanes)
        EXPECT_EQ (lane, lanes[0]);

    return lanes[0];
}

TEST (StageFormulas, VectorQuotientsAndSquareRootsRoundAsTheScalarOnes)
{
    // To the bit, on every instruction set: a NEON division or square root refined from an
    // estimate lands a unit in the last place off for a good share of these.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> numerators (-10.0f, 10.0f), logs (-8.0f, 8.0f);
    int quotientsOff = 0, rootsOff = 0;

    for (int i = 0; i < 20000; ++i)
    {
        const auto a = numerators (random), b = std::exp2 (logs (random));
        std::array<float, Floats::size> lanes {};
        // Compared as bits: the same float, not merely a near one.
        const auto differs = [] (float x, float y) { return std::memcmp (&x, &y, sizeof (float)) != 0 ? 1 : 0; };
        formulas::quotient (Floats (a), Floats (b)).store_unaligned (lanes.data());
        quotientsOff += differs (lanes[0], a / b);
        formulas::squareRoot (Floats (b)).store_unaligned (lanes.data());
        rootsOff += differs (lanes[0], std::sqrt (b));
    }

    EXPECT_EQ (quotientsOff, 0);
    EXPECT_EQ (rootsOff, 0);
}

TEST (StageFormulas, GainComputerAtTheCurvesCorners)
{
    // The ratio runs from 2.5 (overshoot -18 dB) to 6 (+12 dB and above); a soft knee spans the
    // 3 dB either side of the threshold: 0 below it, (1 - 1/ratio) (x + 3)^2 / 12 inside it,
    // (1 - 1/ratio) x above it.
    const std::pair<float, double> table[] {
        { -10.0f, 0.0 }, // below the knee
        { -3.0f, 0.0 }, // the knee's foot
        { -2.0f, 0.064249364 }, // ratio 4.3667, inside the knee
        { 0.0f, 0.58695652 }, // ratio 4.6, the knee's middle
        { 3.0f, 2.3939394 }, // ratio 4.95, the knee's top
        { 12.0f, 10.0 }, // ratio 6, where it stops rising
        { 20.0f, 16.666667 }, // ratio 6 still
    };

    for (const auto& [overshoot, expected] : table)
    {
        const auto scalar = formulas::targetGainReductionDb (overshoot);
        EXPECT_NEAR (scalar, expected, 1e-5 * std::max (1.0, expected)) << "overshoot " << overshoot;
        EXPECT_EQ (throughVector ([] (Floats x)
                                  { return formulas::targetGainReductionDb (x); },
                                  overshoot),
                   scalar)
            << "overshoot " << overshoot;
    }
}

TEST (StageFormulas, SoftClipHasSlopeOneAtZeroAndABound)
{
    // tanh(0.95 y) / 0.95
    const std::pair<float, double> table[] { { 0.1f, 0.099700249 }, { 0.5f, 0.46550564 }, { 1.0f, 0.77871900 }, { 2.0f, 1.0065657 }, { -1.0f, -0.77871900 }, { 1.0e-4f, 1.0e-4 }, { 1.0e6f, 1.0 / 0.95 } };

    for (const auto& [sum, expected] : table)
    {
        const auto scalar = formulas::softClip (sum);
        EXPECT_NEAR (scalar, expected, 1e-6 * std::max (1.0, std::abs (expected))) << "sum " << sum;
        EXPECT_NEAR (throughVector ([] (Floats x)
                                    { return formulas::softClip (x); },
                                    sum),
                     scalar,
                     2e-7 * std::max (1.0f, std::abs (scalar)))
            << "sum " << sum;
    }
}

TEST (StageFormulas, SaturationDriveRunsFromOneToTenAndIsOffBelowAHundredthOfAPercent)
{
    const struct
    {
        float amount;
        bool on;
        float drive;
    } table[] { { 0.0f, false, 1.0f }, { 0.00005f, false, 1.00045f }, { 0.0002f, true, 1.0018f }, { 0.5f, true, 5.5f }, { 1.0f, true, 10.0f } };

    for (const auto& row : table)
    {
        EXPECT_EQ (formulas::saturationIsOn (row.amount), row.on) << "amount " << row.amount;
        EXPECT_FLOAT_EQ (formulas::saturationDrive (row.amount), row.drive) << "amount " << row.amount;
    }

    EXPECT_TRUE (formulas::wetPathIsOpen (-99.9f));
    EXPECT_FALSE (formulas::wetPathIsOpen (-100.0f));
}
} // namespace
