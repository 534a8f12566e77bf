#pragma once

#include "core/RenderFailure.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tessavore::render
{
/** Refuses an input that holds less than it promises, or whose data is damaged, with
    ExitCode::unreadableInput. The readers would fill a cut-off file's missing end with silence,
    and a render of that is worse than none.

    - WAV and AIFF: the data chunk must hold every frame that the header counts.
    - FLAC: every frame must decode, add up to the header's sample count and match its checksum.
    - Ogg Vorbis: every page must be complete and intact, and each stream must end with its
      end-of-stream page.
    - MP3 has no length or end marker to check against. */
void checkInputIsWhole (const juce::File& file, juce::AudioFormat& format, juce::int64 promisedLength);
} // namespace tessavore::render
