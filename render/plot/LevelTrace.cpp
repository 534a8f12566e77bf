/*
 * Cuts audio blocks of varying size into fixed-length windows and keeps one RMS level per window,
 * with separate running sums for input and output. A window may span several blocks; finish() must
 * follow the last one, or a partly filled window is lost.
 */
#include "plot/LevelTrace.h"

#include <cmath>

namespace tessavore::render
{
LevelTrace::LevelTrace (double rate)
    : sampleRate (rate)
{
    // At 44100 Hz this gives 441 frames. At least 1, as add() could never count up to a length of
    // 0.
    input.windowLength = output.windowLength = juce::jmax (1, juce::roundToInt (rate * windowSeconds));
}

void LevelTrace::addMeters (double endSeconds, const engine::AnalysisMeters& meters)
{
    meterPoints.push_back ({ endSeconds, meters.detectorDb, meters.thresholdDb, meters.gainReductionDb });
}

double LevelTrace::getDuration() const noexcept
{
    return static_cast<double> (input.totalFrames) / sampleRate;
}

void LevelTrace::finish()
{
    for (auto* windows : { &input, &output })
        if (windows->framesInWindow > 0)
            windows->closeWindow();
}

void LevelTrace::WindowedRms::add (const juce::AudioBuffer<float>& block, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
        {
            const auto sample = static_cast<double> (block.getSample (channel, i));
            sumOfSquares += sample * sample;
        }

        samplesInWindow += block.getNumChannels();

        if (++framesInWindow == windowLength)
            closeWindow();
    }

    totalFrames += numSamples;
}

void LevelTrace::WindowedRms::closeWindow()
{
    const auto meanSquare = samplesInWindow > 0 ? sumOfSquares / static_cast<double> (samplesInWindow) : 0.0;
    // Ten times the log of the mean square equals twenty times that of its root: 0.25 gives about
    // -6 dB.
    levels.push_back (meanSquare > 1.0e-12 ? static_cast<float> (10.0 * std::log10 (meanSquare)) : -120.0f);
    sumOfSquares = 0.0;
    samplesInWindow = 0;
    framesInWindow = 0;
}
} // namespace tessavore::render
