#pragma once

#include "core/OfflineRenderer.h"

namespace tessavore::render
{
/** How one file of a batch went. */
struct BatchFileResult
{
    juce::File input;
    juce::File output;
    ExitCode code = ExitCode::success;
    juce::String message; // why it failed
    RenderReport report; // what it rendered, on success
};

struct BatchSummary
{
    int rendered = 0;
    int failed = 0;
    ExitCode worst = ExitCode::success;
    bool createdFolder = false;
};

struct BatchCallbacks
{
    /** Called once per file as it finishes, one call at a time, from the thread that rendered it. */
    std::function<void (const BatchFileResult&)> fileFinished;

    /** Polled between files and once per block; returning true abandons the rest. */
    std::function<bool()> shouldStop;
};

/** Renders every input of a batch (--out-dir) with the same settings, each file with a processor
    of its own, options.jobs files at a time (0: one per core). Every file follows the rules of a
    single render: nothing is overwritten without --overwrite, and an output appears only when
    complete. One file's failure does not stop the others. A missing output folder is created
    (not its parents), after the settings passed their checks. Throws RenderFailure, before
    rendering anything, for what every file would fail on: parameter values out of range, a bad
    state file, an output folder that cannot be created. */
BatchSummary runBatch (const RenderOptions& options, const BatchCallbacks& callbacks);

/** Where a batch writes the output of input: into the output folder under the input's name,
    with the --format extension in place of its own if given. */
juce::File batchOutputFor (const RenderOptions& options, const juce::File& input);

/** The worse of two exit codes: an interruption, then an internal error, then the higher code. */
ExitCode worseOf (ExitCode a, ExitCode b) noexcept;

/** One line per file, and one for the whole batch. */
juce::String describe (const BatchFileResult& result);
juce::String describe (const BatchSummary& summary);
} // namespace tessavore::render
