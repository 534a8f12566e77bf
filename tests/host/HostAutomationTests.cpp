// Automation points sent inside blocks, through the built bundle's raw VST3 interfaces: however
// the host cuts the stream and wherever inside a block a point falls, the output must be that of
// a host that cuts its blocks at each point.

#include "RawVst3.h"
#include "Vst3ParameterIds.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using namespace Steinberg;
using namespace tessavore::host;

const juce::File bundle { TESSAVORE_BUNDLE_PATH };

constexpr double sampleRate = 48000.0;
constexpr int maximumBlockSize = 4096;
constexpr int totalSamples = 96000;

/** One automation point: from `sample` on, the parameter holds `value` (normalised). */
struct Point
{
    int sample;
    Vst::ParamID id;
    double value;
};

const Vst::ParamID automatedIds[] { vst3ids::frequency, vst3ids::q, vst3ids::parallelAmount, vst3ids::saturation, vst3ids::bypass };

/** Steps on all four parameters and the bypass: every parameter starts at sample 0; some steps
    share a sample, some fall on a boundary of the 1024- and 4096-sample blocks (32768, 65536),
    some one sample before or after one, and a few are a single sample apart. */
const std::vector<Point> points {
    { 0, vst3ids::frequency, 0.35 },
    { 0, vst3ids::q, 0.4 },
    { 0, vst3ids::parallelAmount, 0.2 },
    { 0, vst3ids::saturation, 0.0 },
    { 0, vst3ids::bypass, 0.0 },
    { 1, vst3ids::parallelAmount, 0.9 },
    { 3001, vst3ids::frequency, 0.8 },
    { 7777, vst3ids::parallelAmount, 0.1 },
    { 7777, vst3ids::saturation, 0.7 },
    { 7778, vst3ids::parallelAmount, 1.0 },
    { 20001, vst3ids::q, 0.95 },
    { 32767, vst3ids::frequency, 0.15 },
    { 32768, vst3ids::parallelAmount, 0.05 },
    { 36000, vst3ids::parallelAmount, 0.85 },
    { 36000, vst3ids::bypass, 1.0 },
    { 41234, vst3ids::bypass, 0.0 },
    { 50000, vst3ids::saturation, 0.2 },
    { 50000, vst3ids::q, 0.1 },
    { 65536, vst3ids::frequency, 0.6 },
    { 65537, vst3ids::parallelAmount, 0.3 },
    { 72000, vst3ids::parallelAmount, 0.95 },
    { 88888, vst3ids::saturation, 1.0 },
};

/** A parameter's value at a sample: its latest point at or before it. */
double valueAt (Vst::ParamID id, int sample)
{
    double value = 0.0;

    for (const auto& point : points)
        if (point.id == id && point.sample <= sample)
            value = point.value;

    return value;
}

/** Something in the band on both channels, with the compressor working: a 1200 Hz tone in bursts
    over a slower tone. */
float programme (int channel, int n)
{
    const auto t = static_cast<double> (n) / sampleRate;
    const auto phase = juce::MathConstants<double>::twoPi * t;
    const auto burst = std::fmod (t, 0.25) < 0.08 ? 0.7 : 0.15;
    return static_cast<float> (burst * std::sin (1200.0 * phase + channel) + 0.25 * std::sin (210.0 * phase));
}

/** How a host hands a block's points over. */
enum class Sending
{
    pointsInside, // each point at its own offset, as most hosts do
    ardourStyle // every automated parameter: a point at 0, each step, one at the block's end
};

/** Renders the programme through a fresh instance in the given blocks (their sizes in order). */
juce::AudioBuffer<float> render (const RawVst3Module& module, const std::vector<int>& blockSizes, Sending sending)
{
    juce::AudioBuffer<float> audio (2, totalSamples);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < totalSamples; ++i)
            audio.setSample (channel, i, programme (channel, i));

    RawVst3Plugin plugin (module);
    EXPECT_TRUE (plugin.isValid());
    RawVst3Processing processing (plugin, 2);
    EXPECT_EQ (processing.start (sampleRate, maximumBlockSize), kResultTrue);

    int start = 0;

    for (const auto size : blockSizes)
    {
        const auto end = start + size;
        ParameterChangeList changes;

        for (const auto id : automatedIds)
        {
            if (sending == Sending::ardourStyle)
                changes.add (id, 0, valueAt (id, start));

            for (const auto& point : points)
                if (point.id == id && point.sample >= start && point.sample < end
                    && ! (sending == Sending::ardourStyle && point.sample == start))
                    changes.add (id, point.sample - start, point.value);

            if (sending == Sending::ardourStyle)
                changes.add (id, size, valueAt (id, end));
        }

        float* channels[] { audio.getWritePointer (0, start), audio.getWritePointer (1, start) };
        EXPECT_EQ (processing.process (channels, channels, size, &changes), kResultTrue);
        start = end;
    }

    return audio;
}

std::vector<int> blocksOf (int size)
{
    std::vector<int> sizes;

    for (int done = 0; done < totalSamples; done += size)
        sizes.push_back (std::min (size, totalSamples - done));

    return sizes;
}

/** The reference: blocks cut at every point's sample (and at the largest block size). */
std::vector<int> blocksCutAtEachPoint()
{
    std::vector<int> cuts { totalSamples };

    for (const auto& point : points)
        cuts.push_back (point.sample);

    for (int sample = maximumBlockSize; sample < totalSamples; sample += maximumBlockSize)
        cuts.push_back (sample);

    std::sort (cuts.begin(), cuts.end());
    cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());

    std::vector<int> sizes;

    for (size_t i = 0, previous = 0; i < cuts.size(); ++i)
    {
        if (cuts[i] > static_cast<int> (previous))
            sizes.push_back (cuts[i] - static_cast<int> (previous));

        previous = static_cast<size_t> (cuts[i]);
    }

    return sizes;
}

std::vector<int> randomBlocks (juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<int> sizes;

    for (int done = 0; done < totalSamples;)
    {
        const auto size = std::min (random.nextInt (6) == 0 ? random.nextInt (8) + 1 : random.nextInt (maximumBlockSize) + 1,
                                    totalSamples - done);
        sizes.push_back (size);
        done += size;
    }

    return sizes;
}

TEST (HostAutomation, PointsInsideBlocksSoundAsBlocksCutAtEachPoint)
{
    const RawVst3Module module { bundle };
    ASSERT_TRUE (module.isLoaded());

    const auto reference = render (module, blocksCutAtEachPoint(), Sending::pointsInside);

    const auto largestDifference = [&reference] (const juce::AudioBuffer<float>& audio)
    {
        double largest = 0.0;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < totalSamples; ++i)
                largest = std::max (largest, std::abs (static_cast<double> (audio.getSample (channel, i)) - reference.getSample (channel, i)));

        return largest;
    };

    struct Schedule
    {
        const char* name;
        std::vector<int> blockSizes;
    };

    const Schedule schedules[] { { "1", blocksOf (1) },
                                 { "32", blocksOf (32) },
                                 { "64", blocksOf (64) },
                                 { "1024", blocksOf (1024) },
                                 { "4096", blocksOf (4096) },
                                 { "random", randomBlocks (20261217) } };

    for (const auto sending : { Sending::pointsInside, Sending::ardourStyle })
    {
        for (const auto& schedule : schedules)
        {
            const auto* const how = sending == Sending::pointsInside ? "inside" : "ardour";
            SCOPED_TRACE (testing::Message() << "blocks of " << schedule.name << ", points sent " << how);
            const auto difference = largestDifference (render (module, schedule.blockSizes, sending));
            std::cout << "blocks of " << schedule.name << " (" << how << "): largest difference " << difference << '\n';
            EXPECT_LE (difference, 1.0e-6);
        }
    }
}
} // namespace
