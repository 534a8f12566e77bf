#pragma once

#include <juce_core/juce_core.h>

namespace tessavore::app
{
/** How the application appears in a JACK graph. */
struct JackClientSettings
{
    juce::String clientName { "tessavore" };

    /** Ports to connect the application's inputs from and its outputs to once it runs: none
        (the default), one (both channels), or one per channel. */
    juce::StringArray inputConnections;
    juce::StringArray outputConnections;
};
} // namespace tessavore::app
