/*
 * Turns automation text into parameter changes placed on samples, in two stages. Reading checks
 * the bytes and hands the text to the parser, which goes line by line and throws at the first bad
 * one. Scheduling then needs a sample rate and puts points given in seconds and in samples on one
 * scale. Both stages check time order, since points in different units can only be compared at a
 * known rate.
 */
#include "automation/AutomationFile.h"

#include "core/NumberText.h"

#include "meta/Parameters.h"

#include <cmath>

namespace tessavore::render
{
namespace
{
constexpr const char* samplesSuffix = "smp";

/** A line's columns: split at commas, semicolons, tabs and spaces; empty columns at the end (a
    spreadsheet's trailing separators) are dropped. */
juce::StringArray columnsOf (const juce::String& line)
{
    juce::StringArray columns;
    // Separators inside double quotes do not split. The tokens keep their quotes, which the loop
    // below strips.
    columns.addTokens (line, ",;\t ", "\"");
    columns.trim();
    // Empty tokens go wherever they stand: in "1, x, 2" each comma and space pair leaves one. So
    // "1,,2" counts as two columns, which the parser refuses.
    columns.removeEmptyStrings();

    for (auto& column : columns)
        column = column.unquoted().trim();

    return columns;
}

bool isHeader (const juce::StringArray& columns)
{
    return columns.size() == 3 && columns[0].equalsIgnoreCase ("time") && columns[1].equalsIgnoreCase ("parameter")
           && columns[2].equalsIgnoreCase ("value");
}

const ParameterSpec* findParameter (const juce::String& id)
{
    for (const auto& spec : parameters::all)
        if (id.equalsIgnoreCase (spec.id))
            return &spec;

    return nullptr;
}
} // namespace

std::vector<AutomationPoint> parseAutomation (const juce::String& text, const juce::String& source)
{
    std::vector<AutomationPoint> points;
    juce::StringArray lines;
    lines.addLines (text);
    bool anyContent = false;

    for (int index = 0; index < lines.size(); ++index)
    {
        const auto lineNumber = index + 1;
        // A # starts a comment even inside quotes, because it is cut before the columns are split.
        const auto line = lines[index].upToFirstOccurrenceOf ("#", false, false).trim();

        // Always throws, so the code after each check can dereference time, value and parameter
        // without another test.
        const auto fail = [&] (ExitCode code, const juce::String& message)
        {
            throw RenderFailure { code, "--automation " + source + " line " + juce::String (lineNumber) + ": " + message };
        };

        if (line.isEmpty())
            continue;

        auto columns = columnsOf (line);

        // A header counts only as the first line with content; further down the same words are
        // read as a point.
        if (! anyContent && isHeader (columns))
        {
            anyContent = true;
            continue;
        }

        anyContent = true;

        if (columns.size() < 3)
            fail (ExitCode::badAutomationFile, "'" + line + "' has " + juce::String (columns.size()) + (columns.size() == 1 ? " column" : " columns") + "; expected three: time, parameter, value");

        if (columns.size() > 3)
            fail (ExitCode::badAutomationFile, "'" + line + "' has " + juce::String (columns.size()) + " columns; expected three: time, parameter, value");

        AutomationPoint point;
        point.line = lineNumber;

        auto timeText = columns[0];
        point.inSamples = timeText.endsWithIgnoreCase (samplesSuffix);

        if (point.inSamples)
            timeText = timeText.dropLastCharacters ((int) std::strlen (samplesSuffix));
        else if (timeText.endsWithIgnoreCase ("s"))
            timeText = timeText.dropLastCharacters (1);

        const auto time = parseNumber (timeText);

        if (! time.has_value())
            fail (ExitCode::badAutomationFile, "time '" + columns[0] + "' is not a number; expected seconds (1.5 or 1.5s) or samples (72000" + samplesSuffix + ")");

        // signbit also catches negative zero, which is not less than 0.0.
        if (*time < 0.0 || std::signbit (*time))
            fail (ExitCode::badAutomationFile, "time '" + columns[0] + "' is negative");

        // Far beyond any file's length, and still exact as a count of samples.
        if (*time > 1.0e12)
            fail (ExitCode::badAutomationFile, "time '" + columns[0] + "' is too large");

        if (point.inSamples && ! juce::exactlyEqual (*time, std::floor (*time)))
            fail (ExitCode::badAutomationFile, "time '" + columns[0] + "' is not a whole number of samples");

        point.time = *time;

        // Compares only neighbours in the same unit; equal times pass. "1s" followed by "100smp"
        // gets through here, and scheduleAutomation refuses it at 48000 Hz because 100 comes
        // before 48000.
        if (! points.empty() && points.back().inSamples == point.inSamples && point.time < points.back().time)
            fail (ExitCode::badAutomationFile, "time '" + columns[0] + "' is earlier than line " + juce::String (points.back().line) + "'s; points must be in time order");

        const auto* parameter = findParameter (columns[1]);

        if (parameter == nullptr)
        {
            juce::StringArray ids;

            for (const auto& spec : parameters::all)
                ids.add (spec.id);

            fail (ExitCode::badAutomationFile, "unknown parameter '" + columns[1] + "'; expected " + ids.joinIntoString (", "));
        }

        // Takes the table's id, so the point has the table's spelling whatever case the file used.
        point.parameterId = parameter->id;

        const auto value = parseNumber (columns[2]);

        if (! value.has_value())
            fail (ExitCode::badAutomationFile, "value '" + columns[2] + "' is not a number");

        // Both ends of the range are allowed. The test uses the parsed double, before it is
        // narrowed to float.
        if (*value < parameter->start || *value > parameter->end)
            fail (ExitCode::parameterOutOfRange, juce::String (parameter->id) + " " + columns[2] + " is out of range: " + parameter->name + " takes " + rangeText (*parameter));

        point.value = static_cast<float> (*value);
        points.push_back (point);
    }

    // Text with nothing but blank lines, comments or a header gives an empty list, not a failure.
    return points;
}

std::vector<AutomationPoint> readAutomationFile (const juce::File& file)
{
    if (! file.existsAsFile())
        throw RenderFailure { ExitCode::badAutomationFile, "--automation " + quoted (file) + " does not exist or is not a file" };

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        throw RenderFailure { ExitCode::badAutomationFile, "--automation " + quoted (file) + " cannot be read" };

    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize())))
        throw RenderFailure { ExitCode::badAutomationFile, "--automation " + quoted (file) + " is not UTF-8 text" };

    return parseAutomation (bytes.toString(), quoted (file));
}

std::vector<ScheduledPoint> scheduleAutomation (const std::vector<AutomationPoint>& points, double sampleRate, const juce::String& source)
{
    std::vector<ScheduledPoint> scheduled;
    scheduled.reserve (points.size());

    for (const auto& point : points)
    {
        // Sample times are whole already, so the cast loses nothing. Seconds round: 0.00002 s at
        // 44100 Hz is 0.882, so sample 1. The parser's limit of 1.0e12 keeps the product within 64
        // bits: at 192000 Hz it is at most 1.92e17.
        const auto sample = point.inSamples ? static_cast<juce::int64> (point.time) : static_cast<juce::int64> (std::llround (point.time * sampleRate));

        // Points on the same sample pass and stay in file order.
        if (! scheduled.empty() && sample < scheduled.back().sample)
            throw RenderFailure { ExitCode::badAutomationFile,
                                  "--automation " + source + " line " + juce::String (point.line) + ": its time falls at sample " + juce::String (sample)
                                      + " at " + formatNumber (sampleRate) + " Hz, before the line above it (sample "
                                      + juce::String (scheduled.back().sample) + "); points must be in time order" };

        scheduled.push_back ({ sample, point.parameterId, point.value });
    }

    return scheduled;
}
} // namespace tessavore::render
