/*
 * Opens the file to be rendered and refuses what the renderer cannot handle, throwing a
 * RenderFailure with an exit code and a message for the user. openInput does the basic checks,
 * formatOf finds the format object behind the reader, and checkNotTruncated uses that format to
 * compare the header's length with the data. The returned format is a reference to an object the
 * format manager owns, so the manager must outlive the result.
 */
#include "InputAudioFile.h"

namespace tessavore::render
{
namespace
{
juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& input, juce::AudioFormatManager& formats)
{
    // Tested before existsAsFile(), which is false for a folder too and would report it as
    // missing.
    if (input.isDirectory())
        throw RenderFailure { ExitCode::unreadableInput, "INPUT " + quoted (input) + " is a folder; expected a WAV or AIFF file" };

    if (! input.existsAsFile())
        throw RenderFailure { ExitCode::unreadableInput, "INPUT " + quoted (input) + " does not exist; expected a WAV or AIFF file" };

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));

    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels < 1)
        throw RenderFailure { ExitCode::unreadableInput, "INPUT " + quoted (input) + " cannot be read as audio; expected a WAV or AIFF file" };

    if (reader->numChannels > 2)
        throw RenderFailure { ExitCode::unsupportedChannelCount,
                              "INPUT " + quoted (input) + " has " + juce::String (reader->numChannels)
                                  + " channels; only mono and stereo files can be rendered" };

    return reader;
}

/** The reader fills a cut-off file with silence; the mapped reader tells how many whole frames
    the file really holds. */
void checkNotTruncated (const juce::File& input, juce::AudioFormat& format, juce::int64 promisedLength)
{
    // Without a positive length in the header there is nothing to compare.
    if (promisedLength <= 0)
        return;

    const std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (input));

    if (mapped == nullptr || ! mapped->mapEntireFile())
        return; // a layout the mapped reader does not know; the header is all there is

    // The end of the mapped range is the number of whole frames found: a header promising 48000
    // over data for 30000 gives 30000 here and is refused.
    const auto present = mapped->getMappedSection().getEnd();

    if (present < promisedLength)
        throw RenderFailure { ExitCode::unreadableInput,
                              "INPUT " + quoted (input) + " is truncated: its header promises " + juce::String (promisedLength)
                                  + " samples per channel but the file holds " + juce::String (present) };
}

juce::AudioFormat& formatOf (const juce::AudioFormatReader& reader, juce::AudioFormatManager& formats)
{
    // Reader and format are paired by name, as the reader carries no pointer to its format.
    for (auto* format : formats)
        if (format->getFormatName() == reader.getFormatName())
            return *format;

    throw RenderFailure { ExitCode::internalError, "no writer for the format " + reader.getFormatName() };
}
} // namespace

InputAudioFile openInputAudioFile (const juce::File& input, juce::AudioFormatManager& formats)
{
    auto reader = openInput (input, formats);
    auto& format = formatOf (*reader, formats);
    checkNotTruncated (input, format, reader->lengthInSamples);
    return { std::move (reader), format };
}
} // namespace tessavore::render
