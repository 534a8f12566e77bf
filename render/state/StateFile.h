#pragma once

#include "core/RenderFailure.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessavore::render
{
/** Reads a saved plug-in state ("VC2!" blob) and checks it before the processor sees it:
    the processor ignores a bad blob without a word, and a render with silently default
    settings is worse than no render. Throws RenderFailure (ExitCode::badStateFile) naming
    the problem. Values outside a parameter's range are refused rather than clamped. */
juce::MemoryBlock loadCheckedState (const juce::File& file, const juce::AudioProcessorValueTreeState& parameters);

/** The checks of loadCheckedState on a blob read from `file`. */
juce::MemoryBlock checkedState (juce::MemoryBlock blob, const juce::File& file, const juce::AudioProcessorValueTreeState& parameters);

/** Writes blob to file through a temporary file in the same folder. */
void saveState (const juce::MemoryBlock& blob, const juce::File& file, bool overwrite);
} // namespace tessavore::render
