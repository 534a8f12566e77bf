#pragma once

#include "core/SideOutput.h"
#include "io/PendingOutputFile.h"
#include "plot/LevelTrace.h"
#include "plot/TracePlot.h"

namespace tessavore::render
{
/** The --plot file: records the render's trace and draws it into a PNG at the end. */
class PlotFile final : public SideOutput
{
public:
    PlotFile (const juce::File& target, double sampleRate, PlotCaption caption, std::vector<AutomationTrace> automation = {});

    void blockRead (const juce::AudioBuffer<float>& input, int numSamples) override { trace.addInput (input, numSamples); }
    void blockRendered (const juce::AudioBuffer<float>& output, int numSamples, double endSeconds, const engine::AnalysisMeters& meters) override;
    void finish() override;
    void commit (bool overwrite) override { pending.commit (overwrite); }

private:
    PendingOutputFile pending;
    LevelTrace trace;
    PlotCaption caption;
    std::vector<AutomationTrace> automation;
};
} // namespace tessavore::render
