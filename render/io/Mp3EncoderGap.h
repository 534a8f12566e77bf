#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tessavore::render
{
/** An MP3 decoder gives the audio late and long: the encoder puts silence before it (its delay)
    and after it (padding to a whole frame), and the decoder's synthesis adds its own delay.
    LAME records the encoder's two in the header of the file's first frame (the LAME tag inside
    the Xing or Info frame), and players leave them out. This wraps a reader of such a file so
    that it starts on the first encoded sample and ends on the last; a file without the tag is
    read as it was, only at its true length.

    Also corrects the length of MPEG-2 and 2.5 files (sample rates up to 24 kHz), whose frames
    hold 576 samples, not the 1152 that the framework's reader counts for every frame. */
std::unique_ptr<juce::AudioFormatReader> withoutEncoderGap (const juce::File& file, std::unique_ptr<juce::AudioFormatReader> reader);
} // namespace tessavore::render
