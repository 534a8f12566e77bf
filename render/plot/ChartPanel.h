#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tessavore::render
{
/** A value axis: its range, linear or logarithmic, and the values that get a labelled tick. */
struct ChartAxis
{
    double low = 0.0;
    double high = 1.0;
    bool logarithmic = false;
    std::vector<double> ticks;
    juce::String unit; // appended to the last tick's label on the time axis, e.g. "s"

    /** Ticks at round steps (1, 2 or 5 times a power of ten) from low to high, at most maxTicks. */
    static std::vector<double> roundTicks (double low, double high, int maxTicks);
};

/** One framed chart in a plot image: grid, labelled ticks and traces, in the product's palette. */
class ChartPanel
{
public:
    ChartPanel (juce::Rectangle<int> plotArea, ChartAxis x, ChartAxis y);

    float xFor (double value) const noexcept;
    float yFor (double value) const noexcept;

    /** The framed area with its grid, the y axis's labels on the left, its title above it, and
        the x axis's labels below it if labelX. */
    void drawFrame (juce::Graphics& g, const juce::String& title, bool labelX) const;

    /** A polyline through (x, y) values, clipped to the area. With more points than pixels it
        draws the largest value of each pixel column, so that peaks survive. */
    void drawTrace (juce::Graphics& g, const std::vector<juce::Point<double>>& points, juce::Colour colour, float thickness) const;

    /** The trace as a filled area hanging from the top edge, for quantities read downward. */
    void fillFromTop (juce::Graphics& g, const std::vector<juce::Point<double>>& points, juce::Colour colour) const;

    /** Colour swatches with names, right-aligned above the area. */
    void drawLegend (juce::Graphics& g, const std::vector<std::pair<juce::String, juce::Colour>>& entries) const;

    const juce::Rectangle<int>& getArea() const noexcept { return area; }

private:
    juce::Path tracePath (const std::vector<juce::Point<double>>& points) const;

    juce::Rectangle<int> area;
    ChartAxis xAxis, yAxis;
};

/** The plot's background: the editor's gradient. */
void fillPlotBackground (juce::Graphics& g, juce::Rectangle<int> bounds);

/** Title line and subtitle line at the top left, as the editor's header. */
void drawPlotHeader (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle);
} // namespace tessavore::render
