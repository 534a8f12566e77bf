/*
 * Turns an output path and the render options into an encoding, then writes audio in that encoding
 * to a temporary file and checks it. The format table drives the extension lookup as well as the
 * texts of error messages. An OutputAudioFile goes through construction, write() for the blocks in
 * order, finish() and then commit(). finish() destroys the writer, so no block can follow it, and
 * it has to precede commit() because only then is the file complete. Failures leave as
 * RenderFailure, and the pending file then removes the temporary one when it is destroyed.
 */
#include "io/OutputAudioFile.h"

#include "io/FormatNames.h"

namespace tessavore::render
{
namespace
{
/** The formats the renderer writes, with the extension that chooses each. */
struct WritableFormat
{
    // Compared for equality with the name that the framework's format reports, so it has to match
    // that to the letter.
    const char* formatName;
    // Separated by spaces, each with its dot and in lower case, because the lookup lowers the
    // file's extension before comparing.
    const char* extensions;
    const char* sampleFormats; // for messages; empty when the format stores none
};

// The order here is also the order in which messages list the extensions.
constexpr WritableFormat writableFormats[] {
    { formatNames::wav, ".wav .bwf", "16, 24 or 32f" },
    { formatNames::aiff, ".aiff .aif", "16 or 24" },
    { formatNames::flac, ".flac", "16 or 24" },
    { formatNames::oggVorbis, ".ogg", "" },
};

// Returns a pointer into the static table, or null when the extension is missing or unknown;
// writableFormatFor() turns that null into a usage error.
const WritableFormat* findWritableFormat (const juce::File& output)
{
    // The comparison below is case-sensitive, so "MIX.WAV" is found only through this.
    const auto extension = output.getFileExtension().toLowerCase();

    // Whole tokens are compared, so ".wa" does not match ".wav" as a substring search would.
    for (const auto& writable : writableFormats)
        if (extension.isNotEmpty() && juce::StringArray::fromTokens (writable.extensions, " ", "").contains (extension))
            return &writable;

    return nullptr;
}

const WritableFormat& writableFormatFor (const juce::File& output)
{
    if (const auto* writable = findWritableFormat (output))
        return *writable;

    throw RenderFailure { ExitCode::usage, "OUTPUT " + quoted (output) + " must end in " + writableExtensionsText() + ": the extension chooses the format written" };
}

// The format returned belongs to the manager, so the reference is valid only as long as the
// manager lives.
juce::AudioFormat& findFormat (juce::AudioFormatManager& formats, const juce::String& formatName)
{
    for (auto* format : formats)
        if (format->getFormatName() == formatName)
            return *format;

    // Reached when the table names a format that the framework was built without, which is no
    // mistake of the user's; hence the internal error code.
    throw RenderFailure { ExitCode::internalError, "this build cannot write the format " + formatName };
}

// Returns its argument so that the constructor can register the formats inside its initialiser
// list, before the reference member is bound to one of them. That relies on the manager being
// declared ahead of the reference in the class.
juce::AudioFormatManager& registerAll (juce::AudioFormatManager& formats)
{
    formats.registerBasicFormats();
    return formats;
}

SampleFormat requestedSampleFormat (OutputSampleFormat requested)
{
    switch (requested)
    {
        case OutputSampleFormat::int16:
            return { 16, false };
        case OutputSampleFormat::int24:
            return { 24, false };
        case OutputSampleFormat::float32:
            return { 32, true };
    }

    // For a value without a case above. Leaving out a default label lets compilers warn about an
    // enumerator that was forgotten.
    return { 24, false };
}

// Spells a format as the user would type it: { 32, true } gives "--bit-depth 32f" and { 16, false
// } gives "--bit-depth 16".
juce::String optionText (const SampleFormat& format)
{
    return "--bit-depth " + (format.isFloat ? juce::String ("32f") : juce::String (format.bitsPerSample));
}
} // namespace

//==============================================================================
bool isWritableAudioFile (const juce::File& file)
{
    return findWritableFormat (file) != nullptr;
}

juce::String writableExtensionsText()
{
    juce::StringArray extensions;

    for (const auto& writable : writableFormats)
        extensions.addTokens (writable.extensions, " ", "");

    // The last extension is held back from the join to follow "or", which reads properly only with
    // at least two extensions in the table.
    return extensions.joinIntoString (", ", 0, extensions.size() - 1) + " or " + extensions[extensions.size() - 1];
}

// The presence of a sample format decides which half is shown; the quality of an encoding that has
// one is left out.
juce::String OutputEncoding::describe() const
{
    return formatName + ", " + (sampleFormat.has_value() ? sampleFormat->describe() : "quality " + juce::String (quality));
}

// Settles the sample format in steps, each able to replace the last: the input's or 24-bit, then
// the option, then the fallback if the format cannot hold the result.
OutputEncoding chooseOutputEncoding (const juce::File& output, const std::optional<SampleFormat>& inputSampleFormat, const RenderOptions& options)
{
    const auto& writable = writableFormatFor (output);
    const juce::String formatName (writable.formatName);
    // An empty text in the table marks the lossy format, and this one flag decides which of the
    // two options is refused.
    const auto storesSampleFormat = juce::String (writable.sampleFormats).isNotEmpty();

    if (options.oggQuality.has_value() && storesSampleFormat)
        throw RenderFailure { ExitCode::usage, "--quality applies to Ogg Vorbis output (.ogg) only; OUTPUT " + quoted (output) + " is a " + formatName };

    // The quality is filled in for formats that store a sample format too; they get the default,
    // as --quality was refused for them above.
    OutputEncoding encoding { formatName, {}, options.oggQuality.value_or (defaultOggQuality), {} };

    if (! storesSampleFormat)
    {
        if (options.sampleFormat.has_value())
            throw RenderFailure { ExitCode::usage, "--bit-depth does not apply to Ogg Vorbis output, which stores no bit depth; use --quality 0 to 10" };

        // The input's sample format plays no part here, and the empty one tells later code that
        // there is no bit depth.
        return encoding;
    }

    // A 32-bit integer input goes out as 32-bit float: the renderer computes in floats.
    auto sampleFormat = inputSampleFormat.value_or (SampleFormat { 24, false });

    if (sampleFormat.bitsPerSample == 32)
        sampleFormat.isFloat = true;

    if (options.sampleFormat.has_value())
        sampleFormat = requestedSampleFormat (*options.sampleFormat);

    // This manager serves only to ask for the possible bit depths; OutputAudioFile registers its
    // own for writing.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto possible = findFormat (formats, formatName).getPossibleBitDepths();
    // Bit depth alone does not settle it, since floats are accepted for WAV only. A 32-bit float
    // passes for WAV, but not for FLAC, whose bit depths do not include 32.
    const auto canHold = [&] (const SampleFormat& f)
    { return possible.contains (f.bitsPerSample) && (! f.isFloat || formatName == formatNames::wav); };

    if (! canHold (sampleFormat))
    {
        // A format the user asked for is an error when it does not fit; one merely taken over from
        // the input is replaced, with a note.
        if (options.sampleFormat.has_value())
            throw RenderFailure { ExitCode::usage, optionText (sampleFormat) + " cannot be written as " + formatName + "; choose --bit-depth " + writable.sampleFormats };

        // Stems from a DAW are 32-bit float: a batch of them into FLAC must not fail on that.
        // At 24 bits the rounding noise stays far below audibility for any input.
        const SampleFormat fallback { 24, false };
        // A 32-bit float input into FLAC reads: "the input's 32-bit float samples do not fit FLAC
        // (--bit-depth 16 or 24): written as 24-bit".
        encoding.fallbackNote = "the input's " + sampleFormat.describe() + " samples do not fit "
                                + formatName.upToLastOccurrenceOf (" file", false, false) + " (--bit-depth " + writable.sampleFormats
                                + "): written as " + fallback.describe();
        // Not checked again, so each table entry that stores a sample format must be able to hold
        // 24 bits.
        sampleFormat = fallback;
    }

    encoding.sampleFormat = sampleFormat;
    return encoding;
}

//==============================================================================
OutputAudioFile::OutputAudioFile (const juce::File& target, const OutputEncoding& encodingToWrite, double sampleRate, int channels)
    : format (findFormat (registerAll (formats), encodingToWrite.formatName)),
      encoding (encodingToWrite),
      numChannels (channels),
      pending (target)
{
    // The pending file has already created this file empty, so the stream, which opens at the end
    // of an existing file, starts at its beginning.
    auto stream = pending.getTemporaryFile().createOutputStream();

    if (stream == nullptr)
        throw RenderFailure { ExitCode::writeFailed, "cannot write OUTPUT " + quoted (target) };

    // Ogg Vorbis has no bit depth to pass; 32 is the one that the framework lists for it.
    const auto bits = encoding.sampleFormat.has_value() ? encoding.sampleFormat->bitsPerSample : 32;
    // The writer takes over the stream only if it is created. Until then the unique_ptr keeps it,
    // so the throw below closes the file before the pending member deletes it.
    writer.reset (format.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels), bits, {}, encoding.quality));

    if (writer == nullptr)
        throw RenderFailure { ExitCode::writeFailed, "cannot write a " + encoding.describe() + " at " + juce::String (sampleRate) + " Hz" };

    stream.release(); // now owned by the writer
}

// The block needs at least numChannels channels, and its samples are taken from index 0.
void OutputAudioFile::write (const juce::AudioBuffer<float>& block, int numSamples)
{
    // Counts per channel and strictly above full scale: a stereo frame of 1.2 and -1.3 adds 2,
    // while a sample of exactly 1.0 adds nothing.
    if (encoding.clipsAboveFullScale())
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                if (std::abs (block.getSample (channel, i)) > 1.0f)
                    ++clippedSamples;

    if (! writer->writeFromAudioSampleBuffer (block, 0, numSamples))
        throw RenderFailure { ExitCode::writeFailed, "cannot write OUTPUT " + quoted (pending.getTarget()) + " (disk full?)" };

    // Counts frames, not samples times channels, to be comparable with the reader's length in
    // finish().
    samplesWritten += numSamples;
}

void OutputAudioFile::finish()
{
    // Has to happen before the file is reopened, since its header and last data are not complete
    // until the writer is gone.
    writer.reset(); // completes the header, or the encoder's last frames

    const auto& file = pending.getTemporaryFile();
    const std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    // The size an uncompressed file must at least have: 48000 frames of 24-bit stereo need 48000 *
    // 2 * 3 = 288000 bytes. It catches a file whose header counts all frames but whose data is cut
    // off. Compressed sizes cannot be predicted, so 0 switches the test off for them.
    const auto pcmBytes = encoding.formatName == formatNames::wav || encoding.formatName == formatNames::aiff
                              ? samplesWritten * numChannels * (encoding.sampleFormat->bitsPerSample / 8)
                              : 0;

    // The null test comes first because the others use the reader.
    if (reader == nullptr || reader->lengthInSamples != samplesWritten || static_cast<int> (reader->numChannels) != numChannels
        || file.getSize() < pcmBytes)
        throw RenderFailure { ExitCode::writeFailed, "the output could not be written completely (disk full?)" };
}
} // namespace tessavore::render
