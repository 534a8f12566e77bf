// Cost of the signal chain per sample, next to a reference in the same run: the soft clipper
// alone (one tanhf per sample), so the ratio says how many "tanh-equivalents" a sample costs.

#include "EngineRig.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

void fillNoise (juce::AudioBuffer<float>& buffer)
{
    juce::Random random (5);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);
}

void processBlock (benchmark::State& state, int channels, float saturation)
{
    EngineRig rig (channels, sampleRate, blockSize);
    rig.setPlain ("saturation", saturation);
    rig.prepare (channels, sampleRate, blockSize); // the saturation ramp starts on its value
    auto& processor = rig.processor;

    juce::AudioBuffer<float> input (channels, blockSize), buffer (channels, blockSize);
    fillNoise (input);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_EngineMono (benchmark::State& state) { processBlock (state, 1, 0.0f); }
void BM_EngineStereo (benchmark::State& state) { processBlock (state, 2, 0.0f); }
void BM_EngineStereoSaturated (benchmark::State& state) { processBlock (state, 2, 60.0f); }

void BM_ReferenceSoftClipMono (benchmark::State& state)
{
    juce::AudioBuffer<float> input (1, blockSize), buffer (1, blockSize);
    fillNoise (input);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        auto* samples = buffer.getWritePointer (0);

        for (int i = 0; i < blockSize; ++i)
            samples[i] = std::tanh (samples[i] * 0.95f) / 0.95f;

        benchmark::DoNotOptimize (samples);
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (BM_ReferenceSoftClipMono);
BENCHMARK (BM_EngineMono);
BENCHMARK (BM_EngineStereo);
BENCHMARK (BM_EngineStereoSaturated);
