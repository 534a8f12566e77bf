#pragma once

#include "meta/Parameters.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace tessavore::render
{
/** A number the user typed: the whole text, spaces around it aside, must be one finite decimal
    number; "12abc", "nan" and "" are refused. */
inline std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();

    if (utf8.empty())
        return std::nullopt;

    errno = 0;
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

/** A number as the messages, notes and summaries write it: %g, without trailing zeros. */
inline juce::String formatNumber (double value)
{
    return juce::String::formatted ("%g", value);
}

/** A parameter's range as the messages and --help give it: "20 to 20000 Hz". */
inline juce::String rangeText (const ParameterSpec& parameter)
{
    const juce::String label (parameter.label);
    return formatNumber (parameter.start) + " to " + formatNumber (parameter.end) + (label.isNotEmpty() ? " " + label : juce::String());
}
} // namespace tessavore::render
