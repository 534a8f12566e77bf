#pragma once

#include "core/RenderFailure.h"
#include "state/StartingState.h"

#include <optional>
#include <vector>

namespace tessavore::render
{
/** Sample formats that --bit-depth can ask for. */
enum class OutputSampleFormat
{
    int16,
    int24,
    float32
};

/** A plug-in parameter value given on the command line, still unchecked against its range. */
struct ParameterRequest
{
    juce::String option; // as typed, e.g. "--q"
    juce::String parameterId; // e.g. "q"
    float value = 0.0f;
};

struct RenderOptions
{
    bool showHelp = false;

    juce::File input;
    juce::File output;
    std::vector<ParameterRequest> parameters;
    int blockSize = 512;
    std::optional<OutputSampleFormat> sampleFormat;
    std::optional<juce::File> metersFile;
    StartingState startingState; // --state or --preset
    std::optional<juce::File> saveStateFile;
    std::optional<juce::File> plotFile;
    std::optional<juce::File> automationFile;
    std::optional<int> oggQuality;
    bool overwrite = false;

    /** A batch (--out-dir): every one of inputs goes into outputFolder under its own name, with
        outputExtension in place of its own if given (--format). */
    std::optional<juce::File> outputFolder;
    std::vector<juce::File> inputs;
    std::optional<juce::String> outputExtension;
    int jobs = 0; // 0: one per core
};
} // namespace tessavore::render
