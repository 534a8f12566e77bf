/*
 * Turns a recorded trace into one image of stacked charts that share a time axis. Levels, meter
 * readings and automation steps are first converted to points in seconds and chart units, which
 * the panels then map to pixels. Within a chart the drawing order matters, since later traces
 * cover earlier ones. Automation adds a fourth chart and a taller image, and moves the time labels
 * down to it.
 */
#include "plot/TracePlot.h"

#include "plot/ChartPanel.h"

#include "editor/Palette.h"

namespace tessavore::render
{
using namespace tessavore::editor::palette;
namespace layout = tracePlotLayout;

namespace
{
using Points = std::vector<juce::Point<double>>;

// Places each level at the middle of its window: level 3 sits at 0.035 s. The last window may be
// shorter, so its middle is held to the duration; with 0.012 s of audio, the second level lands at
// 0.012 instead of 0.015.
Points windowLevels (const std::vector<float>& levels, double duration)
{
    Points points;
    points.reserve (levels.size());

    for (size_t i = 0; i < levels.size(); ++i)
        points.push_back ({ juce::jmin (duration, (static_cast<double> (i) + 0.5) * LevelTrace::windowSeconds), static_cast<double> (levels[i]) });

    return points;
}

// The member pointer picks which reading to plot, and a sign of -1 flips it, so 6 dB of reduction
// becomes -6 on the axis.
Points meterValues (const std::vector<LevelTrace::MeterPoint>& meterPoints, float LevelTrace::MeterPoint::*value, double sign)
{
    Points points;
    points.reserve (meterPoints.size());

    for (const auto& point : meterPoints)
        points.push_back ({ point.seconds, sign * static_cast<double> (point.*value) });

    return points;
}

ChartAxis decibelAxis (double low, double high, double step)
{
    ChartAxis axis { low, high, false, {}, {} };

    // Counts down from the top, so high always gets a tick: -60 to 0 in steps of 12 gives six. The
    // small tolerance keeps rounding from dropping the tick at low. The step must be positive, or
    // the loop would not end.
    for (auto value = high; value >= low - 1.0e-9; value -= step)
        axis.ticks.push_back (value);

    return axis;
}

juce::Rectangle<int> chartArea (int top, int bottom)
{
    return { layout::left, top, layout::right - layout::left, bottom - top };
}
} // namespace

juce::Image drawTracePlot (const LevelTrace& trace, const PlotCaption& caption, const std::vector<AutomationTrace>& automation)
{
    const auto withAutomation = ! automation.empty();
    juce::Image image (juce::Image::RGB, layout::width, withAutomation ? layout::heightWithAutomation : layout::height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    fillPlotBackground (g, image.getBounds());
    drawPlotHeader (g, { layout::left - 50, 14, layout::width - 2 * (layout::left - 50), 48 }, "TESSAVORE  " + caption.fileName, caption.parameters);

    // A render without audio still gets a time axis of 1 ms, so the axis never has zero length.
    const auto duration = juce::jmax (trace.getDuration(), 1.0e-3);
    const ChartAxis time { 0.0, duration, false, ChartAxis::roundTicks (0.0, duration, 10), "s" };

    const ChartPanel levels (chartArea (layout::levelTop, layout::levelBottom), time, decibelAxis (layout::levelLowDb, layout::levelHighDb, 12.0));
    levels.drawFrame (g, "LEVEL  dBFS, RMS per 10 ms", false);
    levels.drawLegend (g, { { "input", textSecondary }, { "output", accent } });
    // The input goes first, wider and slightly transparent, so it stays visible as a rim where the
    // thinner output line runs over it.
    levels.drawTrace (g, windowLevels (trace.getInputLevels(), duration), textSecondary.withAlpha (0.8f), 2.6f);
    levels.drawTrace (g, windowLevels (trace.getOutputLevels(), duration), accent, 1.4f);

    const auto& meters = trace.getMeterPoints();
    const ChartPanel band (chartArea (layout::bandTop, layout::bandBottom), time, decibelAxis (layout::bandLowDb, layout::bandHighDb, 12.0));
    band.drawFrame (g, "BAND  dB", false);
    band.drawLegend (g, { { "detector", accent }, { "threshold", goldLight } });
    band.drawTrace (g, meterValues (meters, &LevelTrace::MeterPoint::detectorDb, 1.0), accent, 1.4f);
    band.drawTrace (g, meterValues (meters, &LevelTrace::MeterPoint::thresholdDb, 1.0), goldLight, 1.8f);

    // Reduction reads downward from 0, as the gain the compressor takes off the band.
    const ChartPanel reduction (chartArea (layout::gainReductionTop, layout::gainReductionBottom), time, decibelAxis (-layout::gainReductionMaxDb, 0.0, 6.0));
    // Only the lowest chart carries time labels, so this one gives them up when automation
    // follows.
    reduction.drawFrame (g, "GAIN REDUCTION  dB", ! withAutomation);
    reduction.drawLegend (g, { { "gain reduction", goldMid } });
    const auto reductionPoints = meterValues (meters, &LevelTrace::MeterPoint::gainReductionDb, -1.0);
    reduction.fillFromTop (g, reductionPoints, goldDark.withAlpha (0.45f));
    reduction.drawTrace (g, reductionPoints, goldMid, 1.6f);

    if (withAutomation)
    {
        // Each parameter over its own range, held from each point to the next, as the render did.
        ChartAxis range { 0.0, 1.0, false, { 1.0, 0.5, 0.0 }, {} };
        const ChartPanel panel (chartArea (layout::automationTop, layout::automationBottom), time, range);
        panel.drawFrame (g, "AUTOMATION  share of each range", true);

        const juce::Colour colours[] { accent, goldLight, textSecondary, goldMid };
        std::vector<std::pair<juce::String, juce::Colour>> legend;

        for (size_t i = 0; i < automation.size(); ++i)
        {
            const auto& parameter = automation[i];
            // Colours repeat after four parameters; the fifth shares the first one's.
            const auto colour = colours[i % std::size (colours)];
            legend.push_back ({ parameter.name + " " + juce::String::formatted ("%g", (double) parameter.start) + "-"
                                    + juce::String::formatted ("%g", (double) parameter.end)
                                    + (parameter.label.isNotEmpty() ? " " + parameter.label : juce::String()),
                                colour });

            Points held;

            // Adds a corner at each change, holding the old value up to the new time. Steps (0,
            // 0.2) and (1, 0.7) become (0, 0.2), (1, 0.2), (1, 0.7), which draws a vertical jump
            // instead of a ramp.
            for (size_t step = 0; step < parameter.steps.size(); ++step)
            {
                if (step > 0)
                    held.push_back ({ parameter.steps[step].x, parameter.steps[step - 1].y });

                held.push_back (parameter.steps[step]);
            }

            // Extends the last value to the right edge. This reads the last held point, so a
            // parameter needs at least one step.
            held.push_back ({ duration, held.back().y });
            panel.drawTrace (g, held, colour, 1.6f);
        }

        panel.drawLegend (g, legend);
    }

    return image;
}
} // namespace tessavore::render
