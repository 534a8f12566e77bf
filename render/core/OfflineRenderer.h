#pragma once

#include "core/RenderOptions.h"

#include <PluginProcessor.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace tessavore::render
{
/** Peak and RMS over the finite samples of every channel; Inf and NaN samples are counted apart. */
struct SignalLevels
{
    void add (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** In dBFS; minus infinity for silence, or when no sample was finite. */
    double peakDb() const noexcept;
    double rmsDb() const noexcept;

    float peak = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 count = 0; // finite samples
    juce::int64 nonFiniteCount = 0;
};

struct AppliedParameter
{
    juce::String name;
    float value = 0.0f;
    juce::String label;
};

/** What a finished render reports in its summary. */
struct RenderReport
{
    juce::String inputFormat; // "FLAC file, 24-bit", "MP3 file"
    juce::String outputFormat; // "WAV file, 32-bit float", "Ogg-Vorbis file, quality 6"
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 lengthInSamples = 0;
    std::vector<AppliedParameter> parameters;
    SignalLevels input;
    SignalLevels output;
    juce::int64 clippedOutputSamples = 0;
    engine::AnalysisMeters finalMeters;
    juce::StringArray notes;
};

struct RenderCallbacks
{
    /** Called after every block with the samples done so far, the total and the sample rate. */
    std::function<void (juce::int64, juce::int64, double)> progress;

    /** Polled once per block; returning true abandons the render (ExitCode::interrupted). */
    std::function<bool()> shouldStop;
};

/** Checks everything, renders, and commits the outputs. Throws RenderFailure; on any failure no
    output file is created or changed. */
RenderReport renderFile (const RenderOptions& options, const RenderCallbacks& callbacks);

/** The checks of renderFile that do not depend on the files: parameter ranges and the state
    or preset file. Throws RenderFailure. */
void checkSettings (const RenderOptions& options);

/** The end-of-run summary for stdout. */
juce::String describe (const RenderReport& report);
} // namespace tessavore::render
