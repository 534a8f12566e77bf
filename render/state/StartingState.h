#pragma once

#include "core/RenderFailure.h"

#include <optional>

class TessavoreAudioProcessor;

namespace tessavore::presets
{
struct FactoryPreset;
}

namespace tessavore::render
{
/** Where a processor's four values come from before anything else moves them: a saved state
    (--state FILE) or a preset (--preset PRESET, a factory preset's name or a .vstpreset file),
    at most one of them. tessavore-render and the tessavore application read both options
    through the functions below. */
struct StartingState
{
    std::optional<juce::File> stateFile;
    std::optional<juce::File> presetFile;
    const presets::FactoryPreset* factoryPreset = nullptr; // --preset NAME

    bool isGiven() const noexcept { return stateFile.has_value() || presetFile.has_value() || factoryPreset != nullptr; }
};

/** True if name is --state or --preset; its value then goes into state, a relative path
    resolved against workingDirectory. A --preset value names a factory preset unless a file of
    that name exists. Throws RenderFailure (ExitCode::usage) for an empty path; usageHint ends
    the message ("see tessavore-render --help"). */
bool takeStartingStateOption (StartingState& state,
                              const juce::String& name,
                              const juce::String& value,
                              const juce::File& workingDirectory,
                              const juce::String& usageHint);

/** Once the whole command line is read: throws RenderFailure (ExitCode::usage) if it gave both
    --state and --preset. */
void refuseBothStartingStates (const StartingState& state, const juce::String& usageHint);

/** Reads and checks the state or preset file, without applying it. Throws RenderFailure
    (ExitCode::badStateFile) naming the problem. */
void checkStartingState (const StartingState& state);

/** Sets the processor's values from the state or preset, after the checks of
    checkStartingState. */
void applyStartingState (const StartingState& state, TessavoreAudioProcessor& processor);
} // namespace tessavore::render
