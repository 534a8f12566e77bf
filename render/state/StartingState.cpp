/*
 * Reads the two starting-state options into a StartingState, and later checks or applies what they
 * name. Parsing only resolves paths and preset names; file contents are read when the state is
 * checked or applied, and both go through the same loader. The refusal of both options together
 * belongs after parsing, since the options may come in either order.
 */
#include "state/StartingState.h"

#include "state/PresetFile.h"
#include "state/StateFile.h"

#include <PluginProcessor.h>

namespace tessavore::render
{
namespace
{
[[noreturn]] void failUsage (const juce::String& message, const juce::String& usageHint)
{
    throw RenderFailure { ExitCode::usage, message + " (" + usageHint + ")" };
}

juce::File resolvePath (const juce::String& option, const juce::String& path, const juce::File& workingDirectory, const juce::String& usageHint)
{
    // Caught here because an empty path would resolve to the working directory itself.
    if (path.isEmpty())
        failUsage (option + " needs a file path, got an empty one", usageHint);

    return workingDirectory.getChildFile (path);
}

/** The checked blob of a state or preset file; nothing for a factory preset or none given. */
std::optional<juce::MemoryBlock> loadStateFile (const StartingState& state, const juce::AudioProcessorValueTreeState& parameters)
{
    if (state.presetFile.has_value())
        return loadPresetState (*state.presetFile, parameters);

    if (state.stateFile.has_value())
        return loadCheckedState (*state.stateFile, parameters);

    return std::nullopt;
}
} // namespace

bool takeStartingStateOption (StartingState& state,
                              const juce::String& name,
                              const juce::String& value,
                              const juce::File& workingDirectory,
                              const juce::String& usageHint)
{
    if (name == "--state")
        state.stateFile = resolvePath (name, value, workingDirectory, usageHint);
    else if (name == "--preset")
    {
        const auto file = resolvePath (name, value, workingDirectory, usageHint);
        // Anything existing at that path, even a folder, wins over a factory preset of the same
        // name. A value matching neither is kept as a file, so the error comes on loading, with
        // the factory names listed.
        const auto* preset = file.exists() ? nullptr : findFactoryPreset (value);

        if (preset != nullptr)
            state.factoryPreset = preset;
        else
            state.presetFile = file;
    }
    else
        return false;

    return true;
}

void refuseBothStartingStates (const StartingState& state, const juce::String& usageHint)
{
    if (state.stateFile.has_value() && (state.presetFile.has_value() || state.factoryPreset != nullptr))
        failUsage ("--state and --preset both set every value; give one of them", usageHint);
}

void checkStartingState (const StartingState& state)
{
    // A temporary processor supplies the parameters the check needs; a factory preset has no file
    // to check.
    TessavoreAudioProcessor processor;
    loadStateFile (state, processor.parameterState);
}

void applyStartingState (const StartingState& state, TessavoreAudioProcessor& processor)
{
    // Loading throws before the processor is touched, so a bad file leaves its values as they
    // were.
    if (const auto blob = loadStateFile (state, processor.parameterState))
        processor.setStateInformation (blob->getData(), static_cast<int> (blob->getSize()));

    if (state.factoryPreset != nullptr)
        applyFactoryPreset (*state.factoryPreset, processor.parameterState);
}
} // namespace tessavore::render
