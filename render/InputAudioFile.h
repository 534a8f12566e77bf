#pragma once

#include "RenderFailure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tessavore::render
{
/** The renderer's INPUT, opened and checked, with the format that reads it. */
struct InputAudioFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioFormat& format;
};

/** Opens INPUT with one of the given formats (chosen by the file's extension) and checks that
    it can be rendered: readable as audio with a positive sample rate, mono or stereo, and not
    cut off before the length its header promises. Throws RenderFailure naming the problem. */
InputAudioFile openInputAudioFile (const juce::File& input, juce::AudioFormatManager& formats);
} // namespace tessavore::render
