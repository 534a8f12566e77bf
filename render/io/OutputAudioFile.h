#pragma once

#include "core/RenderOptions.h"
#include "io/PendingOutputFile.h"
#include "io/SampleFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace tessavore::render
{
/** What the output file will be, decided before anything is written. */
struct OutputEncoding
{
    juce::String formatName; // as the reader names it: "WAV file", "FLAC file", ...

    /** None for Ogg Vorbis, which stores no sample format of its own. */
    std::optional<SampleFormat> sampleFormat;

    /** Ogg Vorbis only: 0 to 10, the quality scale of oggenc's -q. */
    int quality = 0;

    /** Why the sample format is not the input's, when the format cannot hold that; else empty. */
    juce::String fallbackNote;

    /** "FLAC file, 24-bit", "Ogg-Vorbis file, quality 6". */
    juce::String describe() const;

    /** Everything but float files stores samples beyond full scale clipped. */
    bool clipsAboveFullScale() const noexcept { return ! (sampleFormat.has_value() && sampleFormat->isFloat); }
};

inline constexpr int defaultOggQuality = 6;

/** Whether the file's extension names a format that the renderer writes. */
bool isWritableAudioFile (const juce::File& file);

/** The extensions that choose a format written, for messages: ".wav, .bwf, .aiff, .aif, .flac or .ogg". */
juce::String writableExtensionsText();

/** Chooses the output's format by its extension, and its sample format from --bit-depth, else
    the input's, else 24-bit: for a lossy input, and for an input whose sample format the output's
    format cannot hold (a 32-bit float or 8-bit input into FLAC), which fallbackNote then tells.
    Throws RenderFailure (usage) for an extension that no format writes, a --bit-depth that the
    format cannot hold, and --bit-depth or --quality where they mean nothing. */
OutputEncoding chooseOutputEncoding (const juce::File& output, const std::optional<SampleFormat>& inputSampleFormat, const RenderOptions& options);

/** The rendered audio on its way into a temporary file beside its target. */
class OutputAudioFile
{
public:
    OutputAudioFile (const juce::File& target, const OutputEncoding& encoding, double sampleRate, int numChannels);

    /** Throws RenderFailure (writeFailed) when the disk refuses. */
    void write (const juce::AudioBuffer<float>& block, int numSamples);

    /** Completes the file and reads it back: it must hold all that was written. */
    void finish();

    void commit (bool overwrite) { pending.commit (overwrite); }

    /** Samples beyond full scale that the file had to clip. */
    juce::int64 getClippedSampleCount() const noexcept { return clippedSamples; }

private:
    juce::AudioFormatManager formats;
    juce::AudioFormat& format;
    const OutputEncoding encoding;
    const int numChannels;
    PendingOutputFile pending;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 samplesWritten = 0;
    juce::int64 clippedSamples = 0;

    JUCE_DECLARE_NON_COPYABLE (OutputAudioFile)
};
} // namespace tessavore::render
