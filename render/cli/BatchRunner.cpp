/*
 * Renders many inputs on several threads and adds up how they went. A plan first fixes each output
 * path and marks refused files, then the threads take entries from that list by a shared counter,
 * so no two work on the same entry. A failed render is stored in its entry instead of thrown, and
 * a lock covers the totals and the finished callback. Settings and output folder are checked
 * before the first render.
 */
#include "cli/BatchRunner.h"

#include "io/OutputAudioFile.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace tessavore::render
{
namespace
{
// A rank for comparing, not an exit code: 1000 and 999 lift these two above codes that rank by
// their own number.
int severity (ExitCode code) noexcept
{
    if (code == ExitCode::interrupted)
        return 1000;

    if (code == ExitCode::internalError)
        return 999;

    return static_cast<int> (code);
}

// The copy keeps the shared settings; clearing inputs and outputFolder removes what makes it a
// batch.
RenderOptions optionsForFile (const RenderOptions& batch, const BatchFileResult& file)
{
    auto options = batch;
    options.input = file.input;
    options.output = file.output;
    options.inputs.clear();
    options.outputFolder.reset();
    return options;
}

/** Every output of the batch, each refused if an earlier file of the batch writes it already. */
std::vector<BatchFileResult> planFiles (const RenderOptions& options)
{
    std::vector<BatchFileResult> files;

    for (const auto& input : options.inputs)
    {
        BatchFileResult file;
        file.input = input;
        file.output = batchOutputFor (options, input);

        if (! isWritableAudioFile (file.output))
        {
            file.code = ExitCode::usage;
            file.message = "OUTPUT '" + file.output.getFullPathName() + "' would be a format that the renderer does not write; choose one with --format wav, aiff, flac or ogg";
        }

        // Also runs for a file refused above, and then replaces its code. a/x.wav and b/x.wav both
        // map to x.wav: the first keeps the name, the second is refused. A third x.wav would name
        // the second in its message, as the last match wins.
        for (const auto& earlier : files)
            if (earlier.output == file.output)
            {
                file.code = ExitCode::outputRefused;
                file.message = "OUTPUT '" + file.output.getFullPathName() + "' is also the output of '" + earlier.input.getFullPathName()
                               + "'; give the inputs different names";
            }

        files.push_back (std::move (file));
    }

    return files;
}

/** Creates the folder if it is missing, its parent must exist: a mistyped path is refused
    rather than turned into a tree of folders. Returns whether it created the folder. */
bool prepareOutputFolder (const juce::File& folder)
{
    const auto refuse = [&folder] (const juce::String& problem)
    { throw RenderFailure { ExitCode::writeFailed, "--out-dir " + quoted (folder) + " " + problem }; };

    if (folder.isDirectory())
        return false;

    if (folder.exists())
        refuse ("is a file; give a folder, or a new name for one");

    const auto parent = folder.getParentDirectory();

    if (parent.existsAsFile())
        refuse ("cannot be created: " + quoted (parent) + " is a file, not a folder");

    // Needed because createDirectory would create missing parents too.
    if (! parent.isDirectory())
        refuse ("cannot be created: its parent folder " + quoted (parent) + " does not exist (only the last folder of the path is created)");

    if (const auto result = folder.createDirectory(); result.failed() || ! folder.isDirectory())
        refuse ("cannot be created: " + (result.failed() ? result.getErrorMessage() : juce::String ("unknown reason")) + " (is " + quoted (parent) + " writable?)");

    return true;
}

// Lets no exception out: one that escaped a helper thread would end the program. The code stays
// success unless a catch changes it.
void renderOne (const RenderOptions& options, BatchFileResult& file, const std::function<bool()>& shouldStop)
{
    try
    {
        file.report = renderFile (optionsForFile (options, file), { {}, shouldStop });
    }
    catch (const RenderFailure& failure)
    {
        file.code = failure.code;
        file.message = failure.message;
    }
    catch (const std::exception& e)
    {
        file.code = ExitCode::internalError;
        file.message = juce::String ("internal error: ") + e.what();
    }
    catch (...)
    {
        file.code = ExitCode::internalError;
        file.message = "internal error";
    }
}
} // namespace

juce::File batchOutputFor (const RenderOptions& options, const juce::File& input)
{
    jassert (options.outputFolder.has_value());
    // The extension is appended as it is, so it must bring its own dot: "take.1.wav" with ".flac"
    // becomes "take.1.flac".
    const auto name = options.outputExtension.has_value() ? input.getFileNameWithoutExtension() + *options.outputExtension : input.getFileName();
    return options.outputFolder->getChildFile (name);
}

ExitCode worseOf (ExitCode a, ExitCode b) noexcept
{
    return severity (b) > severity (a) ? b : a;
}

BatchSummary runBatch (const RenderOptions& options, const BatchCallbacks& callbacks)
{
    jassert (options.outputFolder.has_value());

    // Comes before the folder is made, so refused settings leave no empty folder behind.
    checkSettings (options);

    BatchSummary summary;
    summary.createdFolder = prepareOutputFolder (*options.outputFolder);
    // Must not be resized once the threads run, as they hold references into it.
    auto files = planFiles (options);
    std::mutex finishing;
    std::atomic<size_t> next { 0 };

    // Called without the lock, so shouldStop must cope with several threads at once.
    const auto stopRequested = [&callbacks]
    { return callbacks.shouldStop != nullptr && callbacks.shouldStop(); };

    const auto work = [&]
    {
        // The atomic increment hands each index to one thread; an index past the end stops that
        // thread's loop.
        for (auto index = next++; index < files.size(); index = next++)
        {
            auto& file = files[index];

            // Files refused by the plan skip both branches and keep their code, but are still
            // counted and reported below.
            if (file.code == ExitCode::success && stopRequested())
            {
                file.code = ExitCode::interrupted;
                file.message = "not rendered: interrupted";
            }
            else if (file.code == ExitCode::success)
            {
                renderOne (options, file, callbacks.shouldStop);
            }

            // Taken after the render, so renders overlap while totals and callbacks go one at a
            // time. A slow fileFinished holds up other threads that finish.
            const std::scoped_lock lock (finishing);
            (file.code == ExitCode::success ? summary.rendered : summary.failed) += 1;
            summary.worst = worseOf (summary.worst, file.code);

            if (callbacks.fileFinished != nullptr)
                callbacks.fileFinished (file);
        }
    };

    const auto jobs = options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus();
    // No more threads than files: 3 files with 8 jobs give 3. The inner jmax keeps the upper limit
    // at 1 for an empty batch.
    const auto numThreads = static_cast<size_t> (juce::jlimit (1, juce::jmax (1, static_cast<int> (files.size())), jobs));
    std::vector<std::thread> helpers;

    // Starts at 1 because the calling thread takes a share of the work itself.
    for (size_t i = 1; i < numThreads; ++i)
        helpers.emplace_back (work);

    work();

    // The helpers use this function's locals by reference, so they must end before it returns.
    for (auto& helper : helpers)
        helper.join();

    return summary;
}

juce::String describe (const BatchFileResult& file)
{
    if (file.code != ExitCode::success)
        return "failed    " + file.input.getFullPathName() + ": " + file.message + " (exit " + juce::String (static_cast<int> (file.code)) + ")";

    const auto& report = file.report;
    return "rendered  " + file.input.getFullPathName() + " -> " + file.output.getFullPathName()
           + juce::String::formatted ("   %.3f s, output peak %.2f dBFS, RMS %.2f dBFS",
                                      static_cast<double> (report.lengthInSamples) / report.sampleRate,
                                      report.output.peakDb(),
                                      report.output.rmsDb())
           + (report.notes.isEmpty() ? juce::String() : "; note: " + report.notes.joinIntoString ("; "));
}

juce::String describe (const BatchSummary& summary)
{
    return "batch: " + juce::String (summary.rendered) + " rendered, " + juce::String (summary.failed) + " failed"
           + (summary.createdFolder ? "; created the output folder" : "");
}
} // namespace tessavore::render
