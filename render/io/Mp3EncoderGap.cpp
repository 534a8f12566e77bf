#include "io/Mp3EncoderGap.h"

#include <cstring>
#include <optional>

namespace tessavore::render
{
namespace
{
// The decoder's synthesis filter bank puts out each sample this much later than the encoder
// took it in (the figure that LAME and mpg123 use for their gapless playback).
constexpr int decoderDelay = 529;

struct FirstFrame
{
    int samplesPerFrame = 1152;
    juce::int64 numFrames = 0; // from the Xing or Info header; 0 without one
    std::optional<std::pair<int, int>> encoderDelayAndPadding; // from the LAME tag
};

/** Reads the header of the first MP3 frame, after any ID3v2 tag. */
std::optional<FirstFrame> readFirstFrame (const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return std::nullopt;

    juce::uint8 id3[10] {};

    if (stream.read (id3, 10) == 10 && std::memcmp (id3, "ID3", 3) == 0)
    {
        // Its size is written 7 bits a byte; a footer of 10 more bytes follows if flagged.
        const auto size = (id3[6] & 0x7f) << 21 | (id3[7] & 0x7f) << 14 | (id3[8] & 0x7f) << 7 | (id3[9] & 0x7f);
        stream.setPosition (10 + size + ((id3[5] & 0x10) != 0 ? 10 : 0));
    }
    else
    {
        stream.setPosition (0);
    }

    // The first frame header: 11 sync bits, then version, layer III, and the channel mode.
    juce::uint8 header[4] {};

    for (int skipped = 0; skipped < 65536; ++skipped)
    {
        const auto start = stream.getPosition();

        if (stream.read (header, 4) != 4)
            return std::nullopt;

        if (header[0] == 0xff && (header[1] & 0xe0) == 0xe0 && ((header[1] >> 1) & 3) == 1 && ((header[1] >> 3) & 3) != 1)
            break;

        stream.setPosition (start + 1);
    }

    const auto isMpeg1 = ((header[1] >> 3) & 3) == 3;
    const auto isMono = ((header[3] >> 6) & 3) == 3;

    FirstFrame frame;
    frame.samplesPerFrame = isMpeg1 ? 1152 : 576;

    // The Xing or Info header follows the side information.
    const auto sideInfoSize = isMpeg1 ? (isMono ? 17 : 32) : (isMono ? 9 : 17);
    juce::uint8 data[200] {};
    const auto tagStart = stream.getPosition() + sideInfoSize;
    stream.setPosition (tagStart);

    if (stream.read (data, sizeof (data)) != static_cast<int> (sizeof (data))
        || (std::memcmp (data, "Xing", 4) != 0 && std::memcmp (data, "Info", 4) != 0))
        return frame;

    const auto flags = juce::ByteOrder::bigEndianInt (data + 4);
    size_t position = 8;

    if ((flags & 1) != 0)
    {
        frame.numFrames = juce::ByteOrder::bigEndianInt (data + position);
        position += 4;
    }

    position += ((flags & 2) != 0 ? 4u : 0u) + ((flags & 4) != 0 ? 100u : 0u) + ((flags & 8) != 0 ? 4u : 0u);

    // The LAME tag: encoder name, then at byte 21 the delay and the padding, 12 bits each.
    const auto* tag = data + position;

    if (std::memcmp (tag, "LAME", 4) == 0 || std::memcmp (tag, "Lavc", 4) == 0 || std::memcmp (tag, "Lavf", 4) == 0)
        frame.encoderDelayAndPadding = std::pair { tag[21] << 4 | tag[22] >> 4, (tag[22] & 0x0f) << 8 | tag[23] };

    return frame;
}

/** A window of another reader, read from its start in order: the samples before the window
    are decoded once and dropped, since the MP3 reader seeks only to whole frames. */
class WindowedReader final : public juce::AudioFormatReader
{
public:
    WindowedReader (std::unique_ptr<juce::AudioFormatReader> sourceToUse, juce::int64 startInSource, juce::int64 length)
        : juce::AudioFormatReader (nullptr, sourceToUse->getFormatName()),
          source (std::move (sourceToUse)),
          start (startInSource)
    {
        sampleRate = source->sampleRate;
        bitsPerSample = source->bitsPerSample;
        usesFloatingPointData = source->usesFloatingPointData;
        numChannels = source->numChannels;
        lengthInSamples = length;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples) override
    {
        if (! skipped)
        {
            skipped = true;
            constexpr int chunk = 1152;
            juce::HeapBlock<int> scratch (static_cast<size_t> (chunk) * 2);
            int* channels[] { scratch.get(), scratch.get() + chunk };

            for (juce::int64 done = 0; done < start;)
            {
                const auto count = static_cast<int> (std::min<juce::int64> (chunk, start - done));

                if (! source->readSamples (channels, 2, 0, done, count))
                    return false;

                done += count;
            }
        }

        return source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, start + startSampleInFile, numSamples);
    }

private:
    std::unique_ptr<juce::AudioFormatReader> source;
    const juce::int64 start;
    bool skipped = false;
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> withoutEncoderGap (const juce::File& file, std::unique_ptr<juce::AudioFormatReader> reader)
{
    const auto frame = readFirstFrame (file);

    if (! frame.has_value())
        return reader;

    // The framework's reader counts 1152 samples a frame, from the header's frame count if any.
    constexpr int countedPerFrame = 1152;
    const auto decodedLength = frame->numFrames > 0 ? frame->numFrames * frame->samplesPerFrame
                                                    : reader->lengthInSamples / countedPerFrame * frame->samplesPerFrame;

    if (! frame->encoderDelayAndPadding.has_value())
    {
        if (decodedLength == reader->lengthInSamples)
            return reader;

        return std::make_unique<WindowedReader> (std::move (reader), 0, decodedLength);
    }

    const auto [delay, padding] = *frame->encoderDelayAndPadding;
    const auto start = static_cast<juce::int64> (delay) + decoderDelay;
    const auto length = juce::jmax (juce::int64 { 0 }, decodedLength - delay - padding);
    return std::make_unique<WindowedReader> (std::move (reader), start, length);
}
} // namespace tessavore::render
