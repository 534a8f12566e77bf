// libFuzzer target: tessavore-render's opening of its INPUT (openInputAudioFile: WAV and AIFF
// headers, the channel and truncation checks), then the first blocks read as the renderer reads
// them. A bad file must end in RenderFailure and nothing else; a file that opens must promise
// what the renderer relies on.

#include "FuzzSupport.h"

#include <io/InputAudioFile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace
{
using tessavore::fuzz::require;

// The renderer's default block; a few of them cover the reader's start-up and steady state.
constexpr int blockSize = 512;
constexpr juce::int64 samplesToRead = 8 * blockSize;

struct Fixture
{
    ~Fixture()
    {
        wav.deleteFile();
        aiff.deleteFile();
    }

    // Scratch files for the whole run, in memory where the system has a tmpfs. The format is
    // chosen by the extension, as for the renderer's INPUT.
    const juce::File folder = juce::File ("/dev/shm").isDirectory() ? juce::File ("/dev/shm") : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const juce::String stem = "tessavore-fuzz-input-" + juce::String (::getpid());
    const juce::File wav = folder.getChildFile (stem + ".wav");
    const juce::File aiff = folder.getChildFile (stem + ".aiff");
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& f = fixture();
    const auto looksLikeAiff = size >= 4 && std::memcmp (data, "FORM", 4) == 0;
    const auto& file = looksLikeAiff ? f.aiff : f.wav;
    require (file.replaceWithData (data, size), "cannot write the scratch file");

    try
    {
        const auto input = tessavore::render::openInputAudioFile (file);
        auto& reader = *input.reader;

        // The renderer prepares the processor and the writer with these.
        require (std::isfinite (reader.sampleRate) && reader.sampleRate > 0.0, "an opened input has no usable sample rate");
        require (reader.numChannels == 1 || reader.numChannels == 2, "an opened input is neither mono nor stereo");

        const auto numChannels = static_cast<int> (reader.numChannels);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        const auto total = juce::jmin (reader.lengthInSamples, samplesToRead);

        for (juce::int64 position = 0; position < total; position += blockSize)
        {
            const auto numSamples = static_cast<int> (juce::jmin<juce::int64> (blockSize, total - position));
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);

            if (! reader.read (&block, 0, numSamples, position, true, numChannels > 1))
                break; // the renderer stops with "could not be read past sample N"
        }
    }
    catch (const tessavore::render::RenderFailure&)
    {
        // A refused input, with its message: what the renderer promises.
    }

    return 0;
}
