#pragma once

#include <PluginProcessor.h>

#include <vector>

namespace tessavore::render
{
/** What the processor did over time, as the plot shows it: the input and output level as RMS
    over 10 ms windows (all channels together, in dBFS), and the detector, threshold and gain
    reduction after every block. */
class LevelTrace
{
public:
    explicit LevelTrace (double sampleRate);

    void addInput (const juce::AudioBuffer<float>& block, int numSamples) { input.add (block, numSamples); }
    void addOutput (const juce::AudioBuffer<float>& block, int numSamples) { output.add (block, numSamples); }
    void addMeters (double endSeconds, const engine::AnalysisMeters& meters);

    struct MeterPoint
    {
        double seconds; // at the end of the block
        float detectorDb;
        float thresholdDb;
        float gainReductionDb;
    };

    static constexpr double windowSeconds = 0.01;

    /** One level per window, in dBFS (-120 for silence); window i ends at (i + 1) × 10 ms, the
        last one, maybe shorter, at the end of the file. */
    const std::vector<float>& getInputLevels() const noexcept { return input.levels; }
    const std::vector<float>& getOutputLevels() const noexcept { return output.levels; }
    const std::vector<MeterPoint>& getMeterPoints() const noexcept { return meterPoints; }

    /** Seconds rendered so far. */
    double getDuration() const noexcept;

    /** Closes the last, shorter window. */
    void finish();

private:
    /** RMS over consecutive windows of a fixed number of sample frames. */
    struct WindowedRms
    {
        void add (const juce::AudioBuffer<float>& block, int numSamples);
        void closeWindow();

        int windowLength = 0;
        int framesInWindow = 0;
        double sumOfSquares = 0.0;
        juce::int64 samplesInWindow = 0;
        juce::int64 totalFrames = 0;
        std::vector<float> levels;
    };

    double sampleRate;
    WindowedRms input, output;
    std::vector<MeterPoint> meterPoints;
};
} // namespace tessavore::render
