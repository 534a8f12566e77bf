#pragma once

#include "meta/Parameters.h"

#include <juce_core/juce_core.h>

/** The VST3 parameter numbers hosts see: the framework's hash of each parameter ID, with the top
    bit cleared (some hosts take the numbers as signed), and the framework's bypass. */
namespace vst3ids
{
inline juce::uint32 of (const char* parameterId) { return static_cast<juce::uint32> (juce::String (parameterId).hashCode()) & 0x7fffffffu; }

inline const juce::uint32 frequency = of (tessavore::parameters::frequency.id);
inline const juce::uint32 q = of (tessavore::parameters::q.id);
inline const juce::uint32 parallelAmount = of (tessavore::parameters::parallelAmount.id);
inline const juce::uint32 saturation = of (tessavore::parameters::saturation.id);
inline constexpr juce::uint32 bypass = 0x62797073; // 'byps'
} // namespace vst3ids
