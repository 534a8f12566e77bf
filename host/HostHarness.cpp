/*
 * Loads a VST3 bundle through JUCE's hosting classes and reports on it as text. Scanning yields
 * descriptions, loading turns the first of them into an instance, and preparing fixes the bus
 * layout before the instance may process audio. The functions share no state: the caller owns the
 * instance and passes it from step to step.
 */
#include "HostHarness.h"

namespace tessavore::host
{
juce::OwnedArray<juce::PluginDescription> scanBundle (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    return types;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& errorMessage)
{
    // The scan result stays alive until the end of the function, because the description handed to
    // JUCE below belongs to this array.
    const auto types = scanBundle (bundle);

    if (types.isEmpty())
    {
        errorMessage = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    return format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, errorMessage);
}

bool preparePlugin (juce::AudioPluginInstance& instance, int channels, double sampleRate, int blockSize)
{
    // One channel gives mono and two give stereo. The layout has exactly one input and one output
    // bus of that set.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    // The layout has to be settled before prepareToPlay(), where a plug-in sizes its buffers. If
    // it is refused, the instance stays unprepared.
    if (! instance.setBusesLayout (layout))
        return false;

    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
    return true;
}

juce::String describePlugin (const juce::PluginDescription& description, juce::AudioPluginInstance& instance)
{
    juce::String text;
    text << "name:       " << description.name << "\n"
         << "vendor:     " << description.manufacturerName << "\n"
         << "version:    " << description.version << "\n"
         << "format:     " << description.pluginFormatName << "\n"
         << "category:   " << description.category << "\n"
         << "instrument: " << (description.isInstrument ? "yes" : "no") << "\n"
         << "channels:   " << description.numInputChannels << " in, " << description.numOutputChannels << " out\n"
         << "latency:    " << instance.getLatencySamples() << " samples\n"
         << "tail:       " << instance.getTailLengthSeconds() << " s\n"
         << "editor:     " << (instance.hasEditor() ? "yes" : "no") << "\n"
         << "parameters:\n";

    // Names are cut at 64 characters but padded only to 16, so a longer name pushes its value out
    // of the column. The unit is added only when there is one, which avoids a trailing space.
    for (auto* parameter : instance.getParameters())
    {
        const auto label = parameter->getLabel();
        text << "  " << juce::String (parameter->getParameterIndex()) << "  "
             << parameter->getName (64).paddedRight (' ', 16) << " "
             << parameter->getCurrentValueAsText() << (label.isNotEmpty() ? " " + label : juce::String()) << "\n";
    }

    return text;
}
} // namespace tessavore::host
