#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Sets a parameter to a plain value the way a host's automation does: through its normalised
    value, notifying the host. */
inline void setPlainValue (juce::AudioProcessorValueTreeState& state, const char* id, float plainValue)
{
    auto* parameter = state.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
