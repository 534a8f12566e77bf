#pragma once

#include "core/RenderFailure.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessavore::render
{
/** Reads a VST3 preset file (.vstpreset) of TESSAVORE, as its factory presets are and as hosts
    save them, and returns the processor's own state blob ("VC2!") inside it, checked like a
    --state file. Throws RenderFailure (ExitCode::badStateFile) naming the problem. */
juce::MemoryBlock loadPresetState (const juce::File& file, const juce::AudioProcessorValueTreeState& parameters);
} // namespace tessavore::render
