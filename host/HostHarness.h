#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** A small headless VST3 host built on JUCE's own VST3 hosting: it loads a bundle the way a
    DAW does and reports what a DAW sees. Call everything from the JUCE message thread. */
namespace tessavore::host
{
/** The plug-in types that the bundle offers, as a host's scan lists them. */
juce::OwnedArray<juce::PluginDescription> scanBundle (const juce::File& bundle);

/** Instantiates the bundle's first plug-in type; null with an error message on failure. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& errorMessage);

/** Name, vendor, version, categories and every parameter with its current text. */
juce::String describePlugin (const juce::PluginDescription& description, juce::AudioPluginInstance& instance);

/** Prepares a plug-in for a layout of `channels` in and out at the given rate and block size. */
bool preparePlugin (juce::AudioPluginInstance& instance, int channels, double sampleRate, int blockSize);
} // namespace tessavore::host
