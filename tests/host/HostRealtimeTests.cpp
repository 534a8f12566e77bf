// The built VST3 bundle's process() never allocates, with automation points inside its blocks
// too, where the wrapper processes a block in pieces. Every allocation in this program and in the
// bundle it loads is counted while a process() call is under way on the calling thread.

#include "AllocationCounter.h"
#include "RawVst3.h"
#include "Vst3ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace Steinberg;
using namespace tessavore::host;

const juce::File bundle { TESSAVORE_BUNDLE_PATH };

constexpr double sampleRate = 48000.0;
constexpr int maximumBlockSize = 2048;

struct Point
{
    Vst::ParamID id;
    int offset;
    double value;
};

/** A block's points, as hosts send them: none, a value at the start, several inside on all four
    parameters and the bypass (two on one sample), and Ardour's way of a point at the start and
    one at the end around each step. An offset past a block's end moves to its end, where Ardour
    puts its closing point. */
const std::vector<std::vector<Point>> blockPoints {
    {},
    { { vst3ids::frequency, 0, 0.4 } },
    { { vst3ids::frequency, 3, 0.7 },
      { vst3ids::q, 17, 0.2 },
      { vst3ids::parallelAmount, 17, 0.9 },
      { vst3ids::saturation, 40, 0.5 },
      { vst3ids::parallelAmount, 41, 0.1 } },
    { { vst3ids::bypass, 10, 1.0 }, { vst3ids::bypass, 30, 0.0 }, { vst3ids::saturation, 30, 0.0 } },
    { { vst3ids::q, 0, 0.6 }, { vst3ids::q, 25, 0.3 }, { vst3ids::q, 1 << 20, 0.3 } },
};

TEST (HostRealtime, ProcessWithPointsInsideBlocksNeverAllocates)
{
    const RawVst3Module module { bundle };
    ASSERT_TRUE (module.isLoaded());

    // The counter must see the bundle's own allocations: making an instance has plenty.
    allocations = 0;
    std::optional<RawVst3Plugin> plugin;
    {
        const CountingScope scope;
        plugin.emplace (module);
    }
    ASSERT_TRUE (plugin->isValid());
    EXPECT_GT (allocations.load(), 0) << "the counter does not see the bundle's allocations";

    RawVst3Processing processing (*plugin, 2);
    ASSERT_EQ (processing.start (sampleRate, maximumBlockSize), kResultTrue);

    // Every block's change list is made before any block runs: the host's side allocates.
    std::vector<int> blockSizes;
    std::vector<std::unique_ptr<ParameterChangeList>> changes;

    for (int block = 0; block < 300; ++block)
    {
        const auto size = block % 11 == 0 ? 1 + block % 5 : 1 + (block * 397) % maximumBlockSize;
        auto list = std::make_unique<ParameterChangeList>();

        for (const auto& point : blockPoints[static_cast<size_t> (block) % blockPoints.size()])
            list->add (point.id, std::min (point.offset, size), point.value + 0.001 * (block % 50));

        blockSizes.push_back (size);
        changes.push_back (std::move (list));
    }

    juce::AudioBuffer<float> audio (2, maximumBlockSize);
    int done = 0;

    const auto process = [&] (int size, Vst::IParameterChanges* blockChanges)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < size; ++i)
                audio.setSample (channel, i, static_cast<float> (0.6 * std::sin (0.157 * (done + i) + channel)));

        done += size;
        auto* const* channels = audio.getArrayOfWritePointers();
        const CountingScope scope;
        return processing.process (channels, channels, size, blockChanges);
    };

    ASSERT_EQ (process (512, nullptr), kResultTrue); // the first block after activation

    allocations = 0;
    deallocations = 0;

    for (size_t block = 0; block < blockSizes.size(); ++block)
        ASSERT_EQ (process (blockSizes[block], changes[block].get()), kResultTrue);

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (deallocations.load(), 0);

    float largest = 0.0f;

    for (int i = 0; i < blockSizes.back(); ++i)
        largest = std::max (largest, std::abs (audio.getSample (0, i)));

    EXPECT_GT (largest, 0.01f) << "the plug-in processed nothing";
}
} // namespace
