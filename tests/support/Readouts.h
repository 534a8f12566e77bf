#pragma once

#include "meta/AnalysisMeters.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

/** Expects each of the nine readouts to equal its value in `expected`, given in the record's
    order: detector, envelope, average, threshold, target GR, GR, makeup, wet gain, saturation
    drive. A NaN leaves that readout to the caller. */
inline void expectReadouts (const tessavore::engine::AnalysisMeters& m, const std::array<float, 9>& expected)
{
    const auto& meters = tessavore::engine::meters;

    for (size_t i = 0; i < meters.size(); ++i)
    {
        if (! std::isnan (expected[i]))
        {
            // Braced: EXPECT_EQ is an if-else of its own.
            EXPECT_EQ (m.*meters[i].value, expected[i]) << meters[i].key;
        }
    }
}
