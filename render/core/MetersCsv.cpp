/*
 * Writes one CSV row per block into a temporary file, whose place under the final name is taken
 * only on commit. Header and rows both loop over engine::meters, which keeps their columns in the
 * same order.
 */
#include "core/MetersCsv.h"

namespace tessavore::render
{
// The stream opens the temporary file that pending provides, so pending must stay declared before
// stream in the class.
MetersCsv::MetersCsv (const juce::File& target)
    : pending (target),
      stream (pending.getTemporaryFile())
{
    if (! stream.openedOk())
        throw RenderFailure { ExitCode::writeFailed, "cannot write the meters file '" + target.getFullPathName() + "'" };

    stream << columnNames().joinIntoString (",") << "\n";
}

void MetersCsv::blockRendered (const juce::AudioBuffer<float>&, int, double endSeconds, const engine::AnalysisMeters& values)
{
    auto line = juce::String::formatted ("%.6f", endSeconds);

    for (const auto& meter : engine::meters)
        line << juce::String::formatted (",%.4f", (double) (values.*meter.value));

    stream << line << "\n";
}

void MetersCsv::finish()
{
    // The stream buffers its writes, so a full disk may show only after this flush. The status is
    // checked after it for that reason.
    stream.flush();

    if (stream.getStatus().failed())
        throw RenderFailure { ExitCode::writeFailed,
                              "cannot write the meters file '" + pending.getTarget().getFullPathName() + "': " + stream.getStatus().getErrorMessage() };
}

juce::StringArray MetersCsv::columnNames()
{
    juce::StringArray names { "time_s" };

    for (const auto& meter : engine::meters)
        names.add (meter.key);

    return names;
}
} // namespace tessavore::render
