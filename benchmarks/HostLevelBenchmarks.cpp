// The built bundle as a host runs it, through the raw VST3 interfaces: ns per stereo frame at
// 48 kHz, with 64- and 512-frame blocks, for a bursty programme at rest, saturated, and with
// frequency and Q automated every block. Everything a host pays is in the figure: the
// framework's wrapper, its buffer remapping and parameter handling, and the engine.
//
// At 64-frame blocks, two more cases move all four parameters every block: with the four
// changes at the block's start, and with the same four at samples 8, 24, 40 and 56 inside it,
// which the wrapper processes in five pieces, each from its own point on.
//
// Beside it, the yardstick: a pass-through plug-in with the same parameters and buses, built
// with the same JUCE tree, driven the same way. Its ns per block, at rest (no parameter change)
// and moving (two changes a block), is what the wrapper and the framework's parameter handling
// cost on their own.

#include "RawVst3.h"
#include "Vst3ParameterIds.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace Steinberg;

const juce::File bundle { TESSAVORE_BUNDLE_PATH };
const juce::File yardstickBundle { TESSAVORE_YARDSTICK_BUNDLE_PATH };
constexpr double sampleRate = 48000.0;
const Vst::ParamID frequencyId = vst3ids::frequency, qId = vst3ids::q, parallelAmountId = vst3ids::parallelAmount, saturationId = vst3ids::saturation;

enum class Case
{
    steady,
    saturated,
    moving,
    fourAtStart,
    fourInside
};

std::vector<float> programme (int channel)
{
    std::vector<float> samples (static_cast<size_t> (sampleRate));
    juce::Random random (5 + channel);

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto t = static_cast<double> (i) / sampleRate;
        const auto burst = std::fmod (t, 0.25) < 0.03 ? 0.8f : 0.05f;
        samples[i] = static_cast<float> (0.3 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)) + burst * (random.nextFloat() * 2.0f - 1.0f);
    }

    return samples;
}

void processThrough (const tessavore::host::RawVst3Module& module, benchmark::State& state, Case c, int blockSize)
{
    tessavore::host::RawVst3Plugin plugin (module);

    if (! plugin.isValid())
    {
        state.SkipWithError ("the bundle did not load");
        return;
    }

    tessavore::host::RawVst3Processing processing (plugin, 2);
    processing.start (sampleRate, blockSize);

    const std::vector<float> input[] { programme (0), programme (1) };
    const auto length = static_cast<int> (input[0].size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    int position = 0;
    juce::int64 block = 0;

    {
        tessavore::host::ParameterChangeList initial;
        initial.add (saturationId, 0, c == Case::saturated ? 0.6 : 0.0);
        processing.processInPlace (buffer, &initial);
    }

    // The host's side of automation is made before the run, so that only the plug-in's is timed.
    tessavore::host::ParameterChangeList changesEven, changesOdd;

    if (c == Case::fourAtStart || c == Case::fourInside)
    {
        const Vst::ParamID ids[] { frequencyId, qId, parallelAmountId, saturationId };

        for (int i = 0; i < 4; ++i)
        {
            const auto offset = c == Case::fourInside ? 8 + 16 * i : 0;
            changesEven.add (ids[i], offset, 0.4 + 0.05 * i);
            changesOdd.add (ids[i], offset, 0.6 - 0.05 * i);
        }
    }
    else
    {
        changesEven.add (frequencyId, 0, 0.45);
        changesEven.add (qId, 0, 0.3);
        changesOdd.add (frequencyId, 0, 0.6);
        changesOdd.add (qId, 0, 0.55);
    }

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, input[channel].data() + position, blockSize);

        position = (position + blockSize) % (length - blockSize);

        if (c == Case::moving || c == Case::fourAtStart || c == Case::fourInside)
            processing.processInPlace (buffer, block % 2 == 0 ? &changesEven : &changesOdd);
        else
            processing.processInPlace (buffer);

        ++block;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_frame"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_block"] = benchmark::Counter (static_cast<double> (state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void processThroughTheBundle (benchmark::State& state, Case c, int blockSize)
{
    static const tessavore::host::RawVst3Module module (bundle);
    processThrough (module, state, c, blockSize);
}

void processThroughTheYardstick (benchmark::State& state, Case c, int blockSize)
{
    static const tessavore::host::RawVst3Module module (yardstickBundle);
    processThrough (module, state, c, blockSize);
}

void registerHostLevel()
{
    const std::pair<const char*, Case> cases[] { { "steady", Case::steady }, { "saturated", Case::saturated }, { "moving", Case::moving } };

    for (const auto blockSize : { 64, 512 })
        for (const auto& [name, c] : cases)
            benchmark::RegisterBenchmark (("BM_HostLevel/stereo/" + std::string (name) + "/" + std::to_string (blockSize)).c_str(),
                                          [c = c, blockSize] (benchmark::State& s)
                                          { processThroughTheBundle (s, c, blockSize); });

    for (const auto& [name, c] : { std::pair { "four-at-start", Case::fourAtStart }, std::pair { "four-inside", Case::fourInside } })
        benchmark::RegisterBenchmark (("BM_HostLevel/stereo/" + std::string (name) + "/64").c_str(),
                                      [c = c] (benchmark::State& s)
                                      { processThroughTheBundle (s, c, 64); });

    for (const auto blockSize : { 64, 512 })
        for (const auto& [name, c] : { cases[0], cases[2] })
            benchmark::RegisterBenchmark (("BM_Yardstick/stereo/" + std::string (name) + "/" + std::to_string (blockSize)).c_str(),
                                          [c = c, blockSize] (benchmark::State& s)
                                          { processThroughTheYardstick (s, c, blockSize); });
}

const bool registered = (registerHostLevel(), true);
} // namespace
