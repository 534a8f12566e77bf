#pragma once

#include "core/SideOutput.h"
#include "io/PendingOutputFile.h"

namespace tessavore::render
{
/** The --meters file: the nine analysis values after every block, one CSV row each. */
class MetersCsv final : public SideOutput
{
public:
    explicit MetersCsv (const juce::File& target);

    void blockRead (const juce::AudioBuffer<float>&, int) override {}
    void blockRendered (const juce::AudioBuffer<float>& output, int numSamples, double endSeconds, const engine::AnalysisMeters& meters) override;
    void finish() override;
    void commit (bool overwrite) override { pending.commit (overwrite); }

    /** Column names, in order. */
    static juce::StringArray columnNames();

private:
    PendingOutputFile pending;
    juce::FileOutputStream stream;
};
} // namespace tessavore::render
