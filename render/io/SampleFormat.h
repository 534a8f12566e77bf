#pragma once

#include <juce_core/juce_core.h>

namespace tessavore::render
{
/** How a file stores its samples: 16- or 24-bit integers, or 32-bit floats, and so on. */
struct SampleFormat
{
    int bitsPerSample = 0;
    bool isFloat = false;

    /** "24-bit", "32-bit float". */
    juce::String describe() const { return juce::String (bitsPerSample) + "-bit" + (isFloat ? " float" : ""); }

    bool operator== (const SampleFormat& other) const noexcept { return bitsPerSample == other.bitsPerSample && isFloat == other.isFloat; }
};
} // namespace tessavore::render
