/*
 * Draws line charts into a fixed plot area: panel, grid, labels, traces and legend. xFor() and
 * yFor() map data values to pixels for the grid and the traces alike, which keeps them aligned.
 * tracePath() builds the line that drawTrace() strokes and fillFromTop() closes into a surface,
 * thinning it when there are many more points than pixels. The panel's drawing methods are const
 * and keep nothing between calls, so the caller's order decides what lies on top; the frame has to
 * come first, as its fill would cover a trace.
 */
#include "plot/ChartPanel.h"

#include "editor/Palette.h"

#include <cmath>
#include <optional>

namespace tessavore::render
{
using namespace tessavore::editor::palette;

namespace
{
constexpr float tickFontHeight = 11.0f;

juce::String tickLabel (double value)
{
    // Whole numbers without decimals; 0.5-type steps with one.
    const auto rounded = std::round (value);
    // Ticks are made by repeated addition and drift a little: ten steps of 0.1 end at
    // 0.9999999999999999, which the tolerance still labels "1".
    return std::abs (value - rounded) < 1.0e-9 ? juce::String (static_cast<juce::int64> (rounded)) : juce::String (value, 1);
}

// 1500 gives "1.5k" and 500 gives "500"; drawFrame() appends the unit.
juce::String frequencyLabel (double hertz)
{
    return hertz >= 1000.0 ? tickLabel (hertz / 1000.0) + "k" : tickLabel (hertz);
}
} // namespace

// Picks a step of 1, 2, 5 or 10 times a power of ten and returns its multiples within the range.
// An empty or reversed range gives no ticks.
std::vector<double> ChartAxis::roundTicks (double low, double high, int maxTicks)
{
    const auto span = high - low;
    std::vector<double> ticks;

    if (span <= 0.0 || maxTicks < 2)
        return ticks;

    // The largest power of ten not above span / maxTicks. From -3 to 45 with 5 ticks, 48 / 5 = 9.6
    // gives a step of 1.
    auto step = std::pow (10.0, std::floor (std::log10 (span / maxTicks)));

    // Takes the first factor that divides the span into few enough steps. For the span of 48,
    // factors 1, 2 and 5 leave 48, 24 and 9.6 steps; 10 leaves 4.8, so the step becomes 10.
    for (const auto factor : { 1.0, 2.0, 5.0, 10.0 })
        if (span / (step * factor) <= maxTicks)
        {
            step *= factor;
            break;
        }

    // Starts at the first multiple inside the range: -3 to 45 gives 0, 10, 20, 30 and 40. The
    // small margin keeps a last tick that rounding has pushed just past the end, and near-zero
    // values, including a negative zero, become plain 0.
    for (auto value = std::ceil (low / step) * step; value <= high + step * 1.0e-9; value += step)
        ticks.push_back (std::abs (value) < step * 1.0e-9 ? 0.0 : value);

    return ticks;
}

//==============================================================================
ChartPanel::ChartPanel (juce::Rectangle<int> plotArea, ChartAxis x, ChartAxis y)
    : area (plotArea),
      xAxis (std::move (x)),
      yAxis (std::move (y))
{
}

float ChartPanel::xFor (double value) const noexcept
{
    // The logarithmic form needs a positive value and positive limits. On an axis from 20 to
    // 20000, 200 lies at log 10 / log 1000, a third of the width.
    const auto fraction = xAxis.logarithmic ? std::log (value / xAxis.low) / std::log (xAxis.high / xAxis.low)
                                            : (value - xAxis.low) / (xAxis.high - xAxis.low);
    return static_cast<float> (area.getX() + fraction * area.getWidth());
}

float ChartPanel::yFor (double value) const noexcept
{
    // Measured up from the bottom edge, because pixel rows count downwards. Values outside the
    // axis are not limited and land outside the area.
    const auto fraction = (value - yAxis.low) / (yAxis.high - yAxis.low);
    return static_cast<float> (area.getBottom() - fraction * area.getHeight());
}

// Draws the panel 6 pixels beyond the plot area, then grid and labels, and the border last so that
// it covers the ends of the grid lines.
void ChartPanel::drawFrame (juce::Graphics& g, const juce::String& title, bool labelX) const
{
    const auto frame = area.toFloat();

    // The cast selects the overload that takes 0 to 255; a plain int would be ambiguous with the
    // one that takes a float.
    g.setColour (panelFill.withAlpha ((juce::uint8) 0xe6));
    g.fillRoundedRectangle (frame.expanded (6.0f), 8.0f);
    g.setColour (panelStroke.withAlpha ((juce::uint8) 0xb2));
    g.drawRoundedRectangle (frame.expanded (6.0f), 8.0f, 1.0f);

    g.setFont (juce::FontOptions (tickFontHeight));

    for (const auto value : yAxis.ticks)
    {
        const auto y = yFor (value);
        g.setColour (barTrack);
        g.drawHorizontalLine (juce::roundToInt (y), frame.getX(), frame.getRight());
        g.setColour (textSecondary);
        // The label box ends 10 pixels left of the plot, which clears the panel's margin of 6, and
        // is centred on its grid line.
        g.drawText (tickLabel (value), juce::Rectangle<float> (frame.getX() - 52.0f, y - 7.0f, 42.0f, 14.0f), juce::Justification::centredRight, false);
    }

    for (size_t i = 0; i < xAxis.ticks.size(); ++i)
    {
        const auto value = xAxis.ticks[i];
        const auto x = xFor (value);
        g.setColour (barTrack);
        g.drawVerticalLine (juce::roundToInt (x), frame.getY(), frame.getBottom());

        // The grid lines are drawn either way; only the texts depend on labelX.
        if (labelX)
        {
            auto text = xAxis.logarithmic ? frequencyLabel (value) : tickLabel (value);

            // Only the last tick carries the unit, for example "20k Hz", so the others stay short.
            if (i + 1 == xAxis.ticks.size() && xAxis.unit.isNotEmpty())
                text << " " << xAxis.unit;

            g.setColour (textSecondary);
            g.drawText (text, juce::Rectangle<float> (x - 30.0f, frame.getBottom() + 8.0f, 60.0f, 14.0f), juce::Justification::centred, false);
        }
    }

    g.setColour (panelStroke);
    g.drawRect (frame, 1.0f);

    g.setColour (textSecondary.withMultipliedAlpha (0.95f));
    g.setFont (juce::FontOptions (10.0f, juce::Font::bold));
    // Keeps to the left half, as drawLegend() fills the same row from the right.
    g.drawText (title, juce::Rectangle<float> (frame.getX(), frame.getY() - 20.0f, frame.getWidth() / 2.0f, 14.0f), juce::Justification::centredLeft, false);
}

// Expects points in ascending x: the thinning below merges only neighbours that fall into the same
// pixel column.
juce::Path ChartPanel::tracePath (const std::vector<juce::Point<double>>& points) const
{
    juce::Path path;
    auto started = false;

    const auto add = [this, &path, &started] (float x, double value)
    {
        const auto y = yFor (value);

        if (started)
            path.lineTo (x, y);
        else
            path.startNewSubPath (x, y);

        started = true;
    };

    // Thinning yields two vertices a column, so it gains nothing up to twice the width: an area
    // 800 pixels wide draws up to 1600 points as they are.
    if (points.size() <= static_cast<size_t> (area.getWidth()) * 2)
    {
        for (const auto& point : points)
            add (xFor (point.x), point.y);

        return path;
    }

    // More points than pixels: each pixel column gets its lowest and its highest value, in the
    // order they came, so that neither peaks nor dips vanish.
    struct Column
    {
        int pixel;
        juce::Point<double> first, second; // the extremes, earlier one first
    };

    std::optional<Column> column;

    // Needs a column to be set. Both extremes share the column's centre, so they join as a
    // vertical stroke.
    const auto flush = [&add, &column]
    {
        const auto x = static_cast<float> (column->pixel) + 0.5f;
        add (x, column->first.y);
        add (x, column->second.y);
    };

    for (const auto& point : points)
    {
        const auto pixel = static_cast<int> (std::floor (xFor (point.x)));

        if (column.has_value() && column->pixel == pixel)
        {
            // The pair is stored by time of arrival, so it is sorted by height first. A column
            // with y values 3, -4 and 5 goes from (3, 3) to (3, -4) to (-4, 5): the 3 is dropped
            // once 5 exceeds it.
            auto low = column->first.y <= column->second.y ? column->first : column->second;
            auto high = column->first.y <= column->second.y ? column->second : column->first;

            if (point.y < low.y)
                low = point;

            if (point.y > high.y)
                high = point;

            // Compares the data's x, not the pixel, which is the same for both.
            column->first = low.x <= high.x ? low : high;
            column->second = low.x <= high.x ? high : low;
            continue;
        }

        if (column.has_value())
            flush();

        // A new column starts with its one point as both extremes.
        column = Column { pixel, point, point };
    }

    // The loop emits a column only when the next one begins, so the last is still waiting. There
    // is one, since an empty list returned early.
    flush();
    return path;
}

void ChartPanel::drawTrace (juce::Graphics& g, const std::vector<juce::Point<double>>& points, juce::Colour colour, float thickness) const
{
    // Restores the clip region on return; without the clip, values beyond the axis would be drawn
    // over labels and neighbouring panels.
    const juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (area);
    g.setColour (colour);
    g.strokePath (tracePath (points), juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void ChartPanel::fillFromTop (juce::Graphics& g, const std::vector<juce::Point<double>>& points, juce::Colour colour) const
{
    auto path = tracePath (points);

    if (path.isEmpty())
        return;

    // Read before the path is extended. With points in ascending x, the right edge is the last
    // point, so the outline goes straight up, back along the top and down to the first point.
    const auto bounds = path.getBounds();
    path.lineTo (bounds.getRight(), static_cast<float> (area.getY()));
    path.lineTo (bounds.getX(), static_cast<float> (area.getY()));
    path.closeSubPath();

    const juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (area);
    g.setColour (colour);
    g.fillPath (path);
}

void ChartPanel::drawLegend (juce::Graphics& g, const std::vector<std::pair<juce::String, juce::Colour>>& entries) const
{
    const juce::FontOptions font (11.0f);
    g.setFont (font);
    auto right = static_cast<float> (area.getRight());
    const auto y = static_cast<float> (area.getY()) - 20.0f;

    // Laid out from the right edge in reverse, so the entries still read in the given order. With
    // the edge at 800 and a box 44 wide, the text starts at 756, the swatch spans 738 to 752, and
    // the next entry ends at 724.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        const auto textWidth = juce::GlyphArrangement::getStringWidth (font, entry->first) + 4.0f;
        right -= textWidth;
        g.setColour (textSecondary);
        g.drawText (entry->first, juce::Rectangle<float> (right, y, textWidth, 14.0f), juce::Justification::centredRight, false);
        right -= 18.0f;
        g.setColour (entry->second);
        g.fillRoundedRectangle (juce::Rectangle<float> (right, y + 5.0f, 14.0f, 4.0f), 2.0f);
        right -= 14.0f;
    }
}

//==============================================================================
void fillPlotBackground (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    g.fillAll (bgOuter);
    // The gradient's points are in the context's coordinates, so it spans the bounds exactly when
    // they start at y 0.
    g.setGradientFill (juce::ColourGradient (bgInner, 0.0f, 0.0f, bgOuter.brighter (0.06f), 0.0f, (float) bounds.getHeight(), false));
    g.fillRect (bounds);
}

// The area is a copy that each removeFromTop() shortens, which places the subtitle under the
// title; together they take 44 pixels.
void drawPlotHeader (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle)
{
    g.setColour (textPrimary);
    g.setFont (juce::FontOptions (20.0f, juce::Font::bold));
    g.drawText (title, area.removeFromTop (26), juce::Justification::centredLeft, true);
    g.setColour (textSecondary);
    g.setFont (juce::FontOptions (12.0f));
    g.drawText (subtitle, area.removeFromTop (18), juce::Justification::centredLeft, true);
}
} // namespace tessavore::render
