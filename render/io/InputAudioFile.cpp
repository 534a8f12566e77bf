#include "io/InputAudioFile.h"

#include "io/FormatNames.h"
#include "io/InputIntegrity.h"

namespace tessavore::render
{
namespace
{
bool isMp3 (const juce::AudioFormat& format)
{
    return format.getFormatName() == formatNames::mp3;
}

/** Lossy formats decode to floats but store no sample format of their own. */
bool isLossy (const juce::AudioFormat& format)
{
    return isMp3 (format) || format.getFormatName() == formatNames::oggVorbis;
}

bool isPcm (const juce::AudioFormat& format)
{
    return format.getFormatName() == formatNames::wav || format.getFormatName() == formatNames::aiff;
}

/** JUCE's WAV and AIFF readers open a file of any sample size from 8 to 32 bits but decode
    only these; for any other they leave the destination as it was, and the render would be of
    whatever the buffer held. */
bool isDecodablePcm (const SampleFormat& sampleFormat)
{
    if (sampleFormat.isFloat)
        return sampleFormat.bitsPerSample == 32;

    return sampleFormat.bitsPerSample == 8 || sampleFormat.bitsPerSample == 16 || sampleFormat.bitsPerSample == 24
           || sampleFormat.bitsPerSample == 32;
}

struct OpenedReader
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioFormat* format = nullptr;
};

OpenedReader tryFormat (juce::AudioFormat& format, const juce::File& file)
{
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return {};

    return { std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (stream.release(), true)), &format };
}

/** The format that the extension names first, then any other that knows the data by its
    signature. MP3 has none, and its decoder finds frame headers in almost any data. */
OpenedReader createReader (const juce::File& file, juce::AudioFormatManager& formats)
{
    auto* named = formats.findFormatForFileExtension (file.getFileExtension());

    if (named != nullptr)
        if (auto opened = tryFormat (*named, file); opened.reader != nullptr)
            return opened;

    for (auto* format : formats)
        if (format != named && ! isMp3 (*format))
            if (auto opened = tryFormat (*format, file); opened.reader != nullptr)
                return opened;

    return {};
}
} // namespace

InputAudioFile openInputAudioFile (const juce::File& file)
{
    if (file.isDirectory())
        throw RenderFailure { ExitCode::unreadableInput, "INPUT " + quoted (file) + " is a folder; expected " + readableFormatsText };

    if (! file.existsAsFile())
        throw RenderFailure { ExitCode::unreadableInput, "INPUT " + quoted (file) + " does not exist; expected " + readableFormatsText };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto [reader, format] = createReader (file, formats);

    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels < 1 || reader->lengthInSamples < 0)
        throw RenderFailure { ExitCode::unreadableInput, "INPUT " + quoted (file) + " cannot be read as audio; expected " + readableFormatsText };

    if (reader->numChannels > 2)
        throw RenderFailure { ExitCode::unsupportedChannelCount,
                              "INPUT " + quoted (file) + " has " + juce::String (reader->numChannels)
                                  + " channels; only mono and stereo files can be rendered" };

    InputAudioFile input;

    if (! isLossy (*format))
        input.sampleFormat = SampleFormat { static_cast<int> (reader->bitsPerSample), reader->usesFloatingPointData };

    if (isPcm (*format) && ! isDecodablePcm (*input.sampleFormat))
        throw RenderFailure { ExitCode::unreadableInput,
                              "INPUT " + quoted (file) + " cannot be read: it stores " + input.sampleFormat->describe()
                                  + " samples; expected 8-, 16-, 24- or 32-bit, or 32-bit float" };

    checkInputIsWhole (file, *format, reader->lengthInSamples);

    input.reader = std::move (reader);
    return input;
}
} // namespace tessavore::render
