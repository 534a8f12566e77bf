#pragma once

#include "core/RenderFailure.h"
#include "io/SampleFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace tessavore::render
{
/** An input file opened for rendering. */
struct InputAudioFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;

    /** As stored in the file; lossy files (Ogg Vorbis, MP3) store none. */
    std::optional<SampleFormat> sampleFormat;
};

/** The input formats, as named in messages. */
inline constexpr const char* readableFormatsText = "a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file";

/** Opens a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file for rendering, and makes sure it is whole:
    mono or stereo, in a sample format its reader decodes, with every sample that its header
    promises. MP3 has no signature to tell it from other data, so only a file named .mp3 is
    read as MP3. Throws RenderFailure (unreadableInput or unsupportedChannelCount) naming the
    problem. */
InputAudioFile openInputAudioFile (const juce::File& file);
} // namespace tessavore::render
