#pragma once

#include "core/RenderFailure.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessavore::presets
{
struct FactoryPreset;
}

namespace tessavore::render
{
/** The factory preset of that name, ignoring case ("kick weight"), or nullptr. */
const presets::FactoryPreset* findFactoryPreset (const juce::String& name);

/** The factory presets' names, for messages: "Kick Weight, Snare Crack, ...". */
juce::String factoryPresetNames();

/** Sets the preset's four values, as loading its .vstpreset into a fresh processor does. */
void applyFactoryPreset (const presets::FactoryPreset& preset, juce::AudioProcessorValueTreeState& parameters);

/** Reads a VST3 preset file (.vstpreset) of TESSAVORE, as its factory presets are and as hosts
    save them, and returns the processor's own state blob ("VC2!") inside it, checked like a
    --state file. Throws RenderFailure (ExitCode::badStateFile) naming the problem. */
juce::MemoryBlock loadPresetState (const juce::File& file, const juce::AudioProcessorValueTreeState& parameters);
} // namespace tessavore::render
