#pragma once

namespace tessavore::render::formatNames
{
/** The audio formats as JUCE's readers and writers name themselves. */
inline constexpr const char* wav = "WAV file";
inline constexpr const char* aiff = "AIFF file";
inline constexpr const char* flac = "FLAC file";
inline constexpr const char* oggVorbis = "Ogg-Vorbis file";
inline constexpr const char* mp3 = "MP3 file";
} // namespace tessavore::render::formatNames
