#pragma once

#include "core/RenderFailure.h"

#include <PluginProcessor.h>

namespace tessavore::render
{
/** A file written beside the audio from what every block did, such as the meters CSV or the
    plot. It goes into a temporary file that appears under its name only at commit(). */
class SideOutput
{
public:
    virtual ~SideOutput() = default;

    /** The block as read from the input, before the processor sees it. */
    virtual void blockRead (const juce::AudioBuffer<float>& input, int numSamples) = 0;

    /** The same block after processing; endSeconds is the time at its end, from the file's start. */
    virtual void blockRendered (const juce::AudioBuffer<float>& output, int numSamples, double endSeconds, const engine::AnalysisMeters& meters) = 0;

    /** Completes the temporary file. Throws RenderFailure (writeFailed). */
    virtual void finish() = 0;

    virtual void commit (bool overwrite) = 0;
};
} // namespace tessavore::render
