/*
 * Records a render block by block, then draws the whole trace once and writes it as a PNG to the
 * pending file's temporary file. A failed write throws from finish(), before commit() is due.
 */
#include "plot/PlotFile.h"

namespace tessavore::render
{
PlotFile::PlotFile (const juce::File& target, double sampleRate, PlotCaption captionToShow, std::vector<AutomationTrace> automationToShow)
    : pending (target),
      trace (sampleRate),
      caption (std::move (captionToShow)),
      automation (std::move (automationToShow))
{
}

void PlotFile::blockRendered (const juce::AudioBuffer<float>& output, int numSamples, double endSeconds, const engine::AnalysisMeters& meters)
{
    trace.addOutput (output, numSamples);
    trace.addMeters (endSeconds, meters);
}

void PlotFile::finish()
{
    trace.finish();
    const auto image = drawTracePlot (trace, caption, automation);

    juce::FileOutputStream stream (pending.getTemporaryFile());
    // The stream opens an existing file at its end, so rewinding and truncating keep old bytes out
    // of the PNG.
    const auto written = stream.openedOk() && stream.setPosition (0) && stream.truncate().wasOk()
                         && juce::PNGImageFormat().writeImageToStream (image, stream);
    // Flushed before the status check, so that a failure in buffered bytes still counts.
    stream.flush();

    if (! written || stream.getStatus().failed())
        throw RenderFailure { ExitCode::writeFailed, "cannot write the plot '" + pending.getTarget().getFullPathName() + "'" };
}
} // namespace tessavore::render
