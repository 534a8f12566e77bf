#include "io/InputAudioFile.h"

#include "io/FormatNames.h"
#include "io/InputIntegrity.h"
#include "io/Mp3EncoderGap.h"

#include <cstring>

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

/** The sample format that a WAV file's fmt chunk declares, read without JUCE's reader, which
    refuses samples over 32 bits before it says what they are. */
std::optional<SampleFormat> declaredWavSampleFormat (const juce::File& file)
{
    juce::FileInputStream stream (file);
    char tag[4] {};

    const auto readTag = [&]
    { return stream.read (tag, 4) == 4; };
    const auto is = [&] (const char* text)
    { return std::memcmp (tag, text, 4) == 0; };

    if (! stream.openedOk() || ! readTag() || ! (is ("RIFF") || is ("RF64") || is ("BW64")))
        return std::nullopt;

    stream.skipNextBytes (4);

    if (! readTag() || ! is ("WAVE"))
        return std::nullopt;

    // The chunks in order, up to the fmt chunk, which comes before the data.
    while (readTag())
    {
        const auto size = static_cast<juce::uint32> (stream.readInt());

        if (! is ("fmt "))
        {
            stream.skipNextBytes (static_cast<juce::int64> (size) + (size & 1));
            continue;
        }

        const auto formatTag = static_cast<juce::uint16> (stream.readShort());
        stream.skipNextBytes (12); // channels, sample rate, bytes per second, frame size
        const auto bits = static_cast<int> (static_cast<juce::uint16> (stream.readShort()));
        auto isFloat = formatTag == 3;

        if (formatTag == 0xfffe && size >= 40)
        {
            stream.skipNextBytes (8); // extension size, valid bits, channel mask
            isFloat = static_cast<juce::uint16> (stream.readShort()) == 3; // the sub-format GUID starts with the tag
        }

        return SampleFormat { bits, isFloat };
    }

    return std::nullopt;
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

    if (reader == nullptr)
        if (const auto declared = declaredWavSampleFormat (file); declared.has_value() && declared->bitsPerSample > 32)
            throw RenderFailure { ExitCode::unreadableInput,
                                  "INPUT " + quoted (file) + " is a WAV file of " + declared->describe()
                                      + " samples, which the renderer does not read; convert it to 32-bit float first (sox IN -e floating-point -b 32 OUT does)" };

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

    if (isMp3 (*format))
        reader = withoutEncoderGap (file, std::move (reader));

    input.reader = std::move (reader);
    return input;
}
} // namespace tessavore::render
