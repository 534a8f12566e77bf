#pragma once

#include "meta/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessavore::parameters
{
/** The four parameters as the framework's parameter objects, in host order. */
inline juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& parameter : all)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameter.id, versionHint },
                                                                 parameter.name,
                                                                 juce::NormalisableRange<float> { parameter.start, parameter.end, parameter.interval, parameter.skew },
                                                                 parameter.defaultValue,
                                                                 juce::AudioParameterFloatAttributes().withLabel (parameter.label)));

    return layout;
}

/** Sets a parameter to a plain value the way a host's automation does: through its normalised
    value, notifying the host. For the tools and tests that drive a processor in-process. */
inline void setPlainValue (juce::AudioProcessorValueTreeState& state, juce::StringRef id, float plainValue)
{
    auto* parameter = state.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace tessavore::parameters
