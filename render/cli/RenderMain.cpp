/*
 * Runs the command-line program: it parses the arguments, then prints the help, renders a batch or
 * renders one file, and returns an ExitCode as the process status. SIGINT and SIGTERM set one
 * flag, which the render code polls through the shouldStop callback, so stopping happens at a
 * point the renderer chooses. Results go to stdout, while failures and the progress bar go to
 * stderr, which keeps piped output free of them.
 */
#include "cli/BatchRunner.h"
#include "cli/CommandLine.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
// A volatile sig_atomic_t is a type the language lets a signal handler write while the main code
// reads it.
volatile std::sig_atomic_t stopRequested = 0;

extern "C"
{
static void requestStop (int signalNumber)
{
    stopRequested = 1;
    // A second signal ends the program at once.
    std::signal (signalNumber, SIG_DFL);
}
}

/** A one-line bar on stderr, redrawn when the percentage changes; for terminals only. */
class ProgressBar
{
public:
    void update (double fraction)
    {
        // Rounding to whole percents limits a render to about a hundred redraws, however many
        // blocks it has.
        const auto percent = juce::roundToInt (fraction * 100.0);

        if (percent == lastPercent)
            return;

        lastPercent = percent;
        constexpr int width = 40;
        // Integer division rounds down: 45 percent gives 45 * 40 / 100 = 18 marks and 22 dots.
        const auto filled = percent * width / 100;
        std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] "
                  << percent << "%" << std::flush;
    }

    void clear()
    {
        // The 60 spaces must cover the longest bar, which is 57 characters at 100%. Widen them
        // along with width or the text around it.
        if (lastPercent >= 0)
            std::cerr << "\r" << std::string (60, ' ') << "\r" << std::flush;
    }

private:
    // -1 means nothing has been drawn, so an update at 0% still draws and clear() prints nothing
    // for a render without a bar.
    int lastPercent = -1;
};

// Shorter files render in well under a second; a bar would only flicker.
constexpr double secondsWorthABar = 10.0;

bool shouldStop()
{
    return stopRequested != 0;
}

/** One line per file as it finishes (failures on stderr), then the counts. */
int renderBatch (const tessavore::render::RenderOptions& options)
{
    using namespace tessavore::render;

    BatchCallbacks callbacks;
    callbacks.shouldStop = shouldStop;
    callbacks.fileFinished = [] (const BatchFileResult& file)
    {
        if (file.code == ExitCode::success)
            std::cout << describe (file) << std::endl;
        else
            std::cerr << "tessavore-render: " << describe (file) << std::endl;
    };

    const auto summary = runBatch (options, callbacks);
    std::cout << describe (summary) << std::endl;
    // The exit status is the worst result among the files, so one failure shows even when the
    // others succeeded.
    return static_cast<int> (summary.worst);
}
} // namespace

int main (int argc, char* argv[])
{
    using namespace tessavore::render;

    // Declared first so that JUCE is set up before the processor is created and shut down after
    // everything else in main is gone.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    // Lives outside the try block so that the catch blocks can wipe a half-drawn bar before they
    // print their message.
    ProgressBar progressBar;

    try
    {
        const auto options = parseCommandLine (arguments, juce::File::getCurrentWorkingDirectory());

        if (options.showHelp)
        {
            std::cout << helpText() << std::flush;
            return static_cast<int> (ExitCode::success);
        }

        if (options.outputFolder.has_value())
            return renderBatch (options);

        RenderCallbacks callbacks;
        callbacks.shouldStop = shouldStop;

        // With stderr sent to a file or pipe, the carriage returns would pile up as text, so no
        // progress callback is set.
        if (::isatty (STDERR_FILENO) != 0)
        {
            callbacks.progress = [&progressBar] (juce::int64 done, juce::int64 total, double sampleRate)
            {
                // Compares lengths in samples: at 48000 Hz the bar appears above 480000 samples.
                if (static_cast<double> (total) > secondsWorthABar * sampleRate)
                    progressBar.update (static_cast<double> (done) / static_cast<double> (total));
            };
        }

        const auto report = renderFile (options, callbacks);
        progressBar.clear();
        std::cout << "rendered    " << options.input.getFullPathName() << " -> " << options.output.getFullPathName() << "\n"
                  << describe (report) << std::flush;
        return static_cast<int> (ExitCode::success);
    }
    catch (const RenderFailure& failure)
    {
        progressBar.clear();
        std::cerr << "tessavore-render: " << failure.message << std::endl;
        return static_cast<int> (failure.code);
    }
    catch (const std::exception& e)
    {
        progressBar.clear();
        std::cerr << "tessavore-render: internal error: " << e.what() << std::endl;
        return static_cast<int> (ExitCode::internalError);
    }
}
