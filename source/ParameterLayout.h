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

/** Sets a parameter to a plain value the way the plug-in wrappers pass on a host's value: through
    its normalised value, notifying the host, and not at all when the normalised value is the one
    the parameter holds. The skip matters: a parameter the host never moved holds its default
    as the framework first stored it, unsnapped (Q 1.19999993 rather than 1.2), and a host
    sending that same value leaves it so. Notifying anyway would snap it, and a render would part
    from a host's bounce of the same settings. For the tools and tests that drive a processor
    in-process. */
inline void setPlainValue (juce::AudioProcessorValueTreeState& state, juce::StringRef id, float plainValue)
{
    auto* parameter = state.getParameter (id);
    const auto normalised = parameter->convertTo0to1 (plainValue);

    if (! juce::approximatelyEqual (parameter->getValue(), normalised))
        parameter->setValueNotifyingHost (normalised);
}
} // namespace tessavore::parameters
