#include "core/MetersCsv.h"

namespace tessavore::render
{
MetersCsv::MetersCsv (const juce::File& target)
    : pending (target),
      stream (pending.getTemporaryFile())
{
    if (! stream.openedOk())
        throw RenderFailure { ExitCode::writeFailed, "cannot write the meters file '" + target.getFullPathName() + "'" };

    stream << columnNames().joinIntoString (",") << "\n";
}

void MetersCsv::blockRendered (const juce::AudioBuffer<float>&, int, double endSeconds, const AnalysisMeters& m)
{
    stream << juce::String::formatted ("%.6f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f\n",
                                       endSeconds,
                                       (double) m.detectorDb,
                                       (double) m.envelopeDb,
                                       (double) m.averageDb,
                                       (double) m.thresholdDb,
                                       (double) m.targetGainReductionDb,
                                       (double) m.gainReductionDb,
                                       (double) m.makeupDb,
                                       (double) m.wetGainDb,
                                       (double) m.saturationDriveDb);
}

void MetersCsv::finish()
{
    stream.flush();

    if (stream.getStatus().failed())
        throw RenderFailure { ExitCode::writeFailed,
                              "cannot write the meters file '" + pending.getTarget().getFullPathName() + "': " + stream.getStatus().getErrorMessage() };
}

juce::StringArray MetersCsv::columnNames()
{
    return { "time_s",
             "detector_db",
             "envelope_db",
             "average_db",
             "threshold_db",
             "target_gain_reduction_db",
             "gain_reduction_db",
             "makeup_db",
             "wet_gain_db",
             "saturation_drive_db" };
}
} // namespace tessavore::render
