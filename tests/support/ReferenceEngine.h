#pragma once

#include "engine/TessavoreEngine.h"

#include <juce_dsp/juce_dsp.h>

/** The signal chain as it was first written: one sample at a time through every stage, with the
    framework's state-variable filters and the C library's maths. It is frozen here, apart from
    the plug-in, so that the engine can be tested and measured against it. */
class ReferenceEngine
{
public:
    void prepare (double sampleRate, int numChannels, const tessavore::engine::EngineParameters& current);
    void process (float* left, float* right, int numSamples, const tessavore::engine::EngineParameters& parameters);
    const tessavore::engine::AnalysisMeters& getAnalysisMeters() const noexcept { return meters; }

private:
    void resetEngineState() noexcept;

    juce::dsp::StateVariableTPTFilter<float> leftBandPass, rightBandPass;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> frequencySmoothed { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> qSmoothed { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> saturationSmoothed { 0.0f };

    float envelopeStateDb = -120.0f, averageStateDb = -60.0f, previousDetectorDb = -120.0f, gainReductionStateDb = 0.0f,
          thresholdStateDb = -24.0f, makeupStateDb = 0.0f;
    double currentSampleRate = 44100.0;
    int preparedChannels = 0;
    tessavore::engine::AnalysisMeters meters;
};
