// The built bundle as a host runs it, through the raw VST3 interfaces: ns per stereo frame at
// 48 kHz, with 64- and 512-frame blocks, for the programme and cases of HostLevelProgramme.h
// (at rest, saturated, frequency and Q automated every block, NaN-laced and subnormal input).
// Everything a host pays is in the figure: the framework's wrapper, its buffer remapping and
// parameter handling, and the engine.
//
// At 64-frame blocks, two more cases move all four parameters every block: with the four
// changes at the block's start, and with the same four at samples 8, 24, 40 and 56 inside it,
// which the wrapper processes in five pieces, each from its own point on.
//
// Beside it, the yardstick: a pass-through plug-in with the same parameters and buses, built
// with the same JUCE tree, driven the same way. Its ns per block, at rest (no parameter change)
// and moving (two changes a block), is what the wrapper and the framework's parameter handling
// cost on their own.

#include "HostLevelProgramme.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
using tessavore::bench::HostCase;

const juce::File bundle { TESSAVORE_BUNDLE_PATH };
const juce::File yardstickBundle { TESSAVORE_YARDSTICK_BUNDLE_PATH };

void processThrough (const tessavore::host::RawVst3Module& module, benchmark::State& state, HostCase c, int blockSize)
{
    tessavore::bench::HostLevelRun run (module, c, blockSize);

    if (! run.isValid())
    {
        state.SkipWithError ("the bundle did not load");
        return;
    }

    for (auto _ : state)
    {
        run.processNextBlock();
        benchmark::DoNotOptimize (run.output());
    }

    state.counters["ns_per_frame"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_block"] = benchmark::Counter (static_cast<double> (state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void processThroughTheBundle (benchmark::State& state, HostCase c, int blockSize)
{
    static const tessavore::host::RawVst3Module module (bundle);
    processThrough (module, state, c, blockSize);
}

void processThroughTheYardstick (benchmark::State& state, HostCase c, int blockSize)
{
    static const tessavore::host::RawVst3Module module (yardstickBundle);
    processThrough (module, state, c, blockSize);
}

void registerHostLevel()
{
    for (const auto blockSize : { 64, 512 })
        for (const auto& [name, c] : tessavore::bench::hostLevelCases)
            benchmark::RegisterBenchmark (("BM_HostLevel/stereo/" + std::string (name) + "/" + std::to_string (blockSize)).c_str(),
                                          [c = c, blockSize] (benchmark::State& s)
                                          { processThroughTheBundle (s, c, blockSize); });

    for (const auto& [name, c] : { std::pair { "four-at-start", HostCase::fourAtStart }, std::pair { "four-inside", HostCase::fourInside } })
        benchmark::RegisterBenchmark (("BM_HostLevel/stereo/" + std::string (name) + "/64").c_str(),
                                      [c = c] (benchmark::State& s)
                                      { processThroughTheBundle (s, c, 64); });

    for (const auto blockSize : { 64, 512 })
        for (const auto& [name, c] : { std::pair { "steady", HostCase::steady }, std::pair { "moving", HostCase::moving } })
            benchmark::RegisterBenchmark (("BM_Yardstick/stereo/" + std::string (name) + "/" + std::to_string (blockSize)).c_str(),
                                          [c = c, blockSize] (benchmark::State& s)
                                          { processThroughTheYardstick (s, c, blockSize); });
}

const bool registered = (registerHostLevel(), true);
} // namespace
