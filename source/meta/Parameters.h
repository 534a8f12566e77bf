#pragma once

#include <array>

/** The four parameters: every fact about each, in one place. The processor builds its layout from
    these, the engine takes its defaults and clamps from them, and the tools and tests read them
    rather than repeat them. */
namespace tessavore
{
struct ParameterSpec
{
    const char* id; // the key of the host, the editor and the saved state
    const char* name; // what hosts show
    float start, end;
    float interval; // 0: continuous
    float skew;
    float defaultValue;
    const char* label; // the unit, which hosts show beside the value text

    // Value texts are the framework's own for a float parameter: the plain value with as many
    // decimal places as the interval has (seven while continuous).
};

namespace parameters
{
inline constexpr int versionHint = 1;

inline constexpr ParameterSpec frequency { "frequency", "Frequency", 20.0f, 20000.0f, 0.0f, 0.25f, 1200.0f, "Hz" };
inline constexpr ParameterSpec q { "q", "Q", 0.2f, 12.0f, 0.001f, 0.35f, 1.2f, "" };
inline constexpr ParameterSpec parallelAmount { "parallelAmount", "Parallel Amount", 0.0f, 100.0f, 0.01f, 1.0f, 35.0f, "%" };
inline constexpr ParameterSpec saturation { "saturation", "Saturation", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "%" };

/** In host order: the parameters' index for the host. */
inline constexpr std::array<ParameterSpec, 4> all { frequency, q, parallelAmount, saturation };
inline constexpr std::array<const char*, 4> ids { frequency.id, q.id, parallelAmount.id, saturation.id };
} // namespace parameters
} // namespace tessavore
