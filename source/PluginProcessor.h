/*
 * Connects the host to the audio engine. Parameter values live in a value tree state; each
 * processed block reads them through cached atomic pointers and hands them to the engine with the
 * samples. Until a prepare at a usable rate, blocks skip the engine and only have their non-finite
 * samples zeroed.
 */
#pragma once

#include "engine/TessavoreEngine.h"
#include "meta/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

//==============================================================================
class TessavoreAudioProcessor final : public juce::AudioProcessor
{
public:
    TessavoreAudioProcessor();
    ~TessavoreAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // Output channels beyond the inputs are cleared first, and an empty block ends there. With one
    // channel the engine gets a null right pointer.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    // Every refusal returns before replaceState, so a NaN for a known parameter leaves the current
    // state untouched.
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Input and output sets must match: mono to stereo is refused.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Safe from any thread: nine relaxed atomic loads, no lock. */
    tessavore::engine::AnalysisMeters getAnalysisMeters() const noexcept;

    /** The centre and resonance the band-pass filters used for the latest sample. */
    float getBandPassCutoffHz() const noexcept { return engine.getBandPassCutoffHz(); }
    float getBandPassResonance() const noexcept { return engine.getBandPassResonance(); }

    // Declared before the raw pointers below, because the constructor fetches them from it.
    juce::AudioProcessorValueTreeState parameterState;

private:
    /** The four parameter values, one atomic load each. */
    tessavore::engine::EngineParameters readParameters() const noexcept;

    tessavore::engine::TessavoreEngine engine;

    // False until a prepare at a usable sample rate; audio then passes through.
    bool prepared = false;

    // A null handle or non-finite value reads as the parameter's default.
    std::atomic<float>* frequencyParam = nullptr;
    std::atomic<float>* qParam = nullptr;
    std::atomic<float>* parallelAmountParam = nullptr;
    std::atomic<float>* saturationParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessavoreAudioProcessor)
};
