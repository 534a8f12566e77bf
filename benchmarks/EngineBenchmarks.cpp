// The engine beside the frozen sample-by-sample reference chain, in the same run: ns per frame
// (one sample of every channel) for each case, so that the ratio carries from machine to
// machine. scripts/bench.sh prints the ratios.

#include "ReferenceEngine.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

enum class Case
{
    steady,    // defaults, a bursty programme
    saturated, // saturation at 60 %
    moving,    // frequency and Q automated every block: the ramps never rest
    silence,   // defaults, digital silence
};

/** One second of drum-like noise bursts over a low tone, per channel. */
const std::vector<float>& programme (int channel)
{
    static const auto signals = []
    {
        std::vector<std::vector<float>> result (2, std::vector<float> (static_cast<size_t> (sampleRate)));
        juce::Random random (5);

        for (size_t i = 0; i < result[0].size(); ++i)
        {
            const auto t = static_cast<double> (i) / sampleRate;
            const auto burst = std::fmod (t, 0.25) < 0.03 ? 0.8f : 0.05f;
            const auto tone = static_cast<float> (0.3 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t));
            result[0][i] = tone + burst * (random.nextFloat() * 2.0f - 1.0f);
            result[1][i] = tone + burst * (random.nextFloat() * 2.0f - 1.0f);
        }

        return result;
    }();

    return signals[static_cast<size_t> (channel)];
}

tessavore::engine::EngineParameters parametersFor (Case c, juce::int64 block)
{
    tessavore::engine::EngineParameters p;

    if (c == Case::saturated)
        p.saturation = 60.0f;

    if (c == Case::moving)
    {
        p.frequency = block % 2 == 0 ? 900.0f : 2600.0f;
        p.q = block % 2 == 0 ? 0.8f : 3.5f;
    }

    return p;
}

template <class Engine>
void runChain (benchmark::State& state, int channels, Case c)
{
    Engine engine;
    engine.prepare (sampleRate, channels, parametersFor (c, 0));
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto length = static_cast<juce::int64> (programme (0).size());
    juce::int64 position = 0, block = 0;

    // Both chains pay the same for copying the input in.
    for (auto _ : state)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            if (c == Case::silence)
                buffer.clear (channel, 0, blockSize);
            else
                buffer.copyFrom (channel, 0, programme (channel).data() + position, blockSize);
        }

        position = (position + blockSize) % (length - blockSize);

        engine.process (buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr, blockSize, parametersFor (c, block++));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_frame"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void registerChains()
{
    const std::pair<const char*, Case> cases[] { { "steady", Case::steady },
                                                 { "saturated", Case::saturated },
                                                 { "moving", Case::moving },
                                                 { "silence", Case::silence } };

    for (const auto channels : { 1, 2 })
    {
        for (const auto& [name, c] : cases)
        {
            const auto suffix = std::string (channels == 1 ? "mono/" : "stereo/") + name;
            benchmark::RegisterBenchmark (("BM_Reference/" + suffix).c_str(), [channels, c = c] (benchmark::State& s) { runChain<ReferenceEngine> (s, channels, c); });
            benchmark::RegisterBenchmark (("BM_Engine/" + suffix).c_str(), [channels, c = c] (benchmark::State& s) { runChain<tessavore::engine::TessavoreEngine> (s, channels, c); });
        }
    }
}

const bool registered = (registerChains(), true);
} // namespace
