#pragma once

#include "core/RenderFailure.h"

#include <vector>

namespace tessavore::render
{
/** One line of an automation file: from its time on, the parameter holds the value (plain units)
    until the parameter's next point. */
struct AutomationPoint
{
    int line = 0; // in the file, from 1
    double time = 0.0; // seconds, or samples if inSamples
    bool inSamples = false;
    const char* parameterId = nullptr;
    float value = 0.0f;
};

/** A point placed on its sample at the render's rate. */
struct ScheduledPoint
{
    juce::int64 sample = 0;
    const char* parameterId = nullptr;
    float value = 0.0f;
};

/** Reads an automation file (see docs/RENDER.md): one point a line, "TIME PARAMETER VALUE",
    separated by commas, semicolons, tabs or spaces. Throws RenderFailure naming the file and the
    line: badAutomationFile for a file that cannot be read, a missing or extra column, an unknown
    parameter, a time that is not a number, negative or earlier than the line before;
    parameterOutOfRange for a value outside its parameter's range (never clamped). */
std::vector<AutomationPoint> readAutomationFile (const juce::File& file);

/** The same for text; `source` names it in messages. */
std::vector<AutomationPoint> parseAutomation (const juce::String& text, const juce::String& source);

/** The points on their samples at the sample rate (seconds round to the nearest sample), in the
    file's order. Throws RenderFailure (badAutomationFile) where a time in seconds and one in
    samples fall out of order at this rate. */
std::vector<ScheduledPoint> scheduleAutomation (const std::vector<AutomationPoint>& points, double sampleRate, const juce::String& source);
} // namespace tessavore::render
