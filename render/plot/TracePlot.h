#pragma once

#include "plot/LevelTrace.h"

#include <juce_graphics/juce_graphics.h>

namespace tessavore::render
{
struct PlotCaption
{
    juce::String fileName;
    juce::String parameters;
};

/** An automated parameter over time: its value from each step's time on, as a fraction of its
    range as the parameter's own control shows it (0 to 1). */
struct AutomationTrace
{
    juce::String name;
    float start = 0.0f, end = 1.0f;
    juce::String label;
    std::vector<juce::Point<double>> steps; // seconds, normalised value
};

/** Where the plot puts things, in pixels of its fixed-size image. Three charts (four with
    automation) share one time axis (seconds, labelled under the lowest): the input and output level, the band's detector
    and threshold, and the gain reduction, read downward from 0 as on a gain-reduction meter. */
namespace tracePlotLayout
{
inline constexpr int width = 960;
inline constexpr int height = 600;

inline constexpr int left = 72; // the dB labels sit left of this
inline constexpr int right = 936;

inline constexpr int levelTop = 86;
inline constexpr int levelBottom = 246;
inline constexpr double levelLowDb = -60.0;
inline constexpr double levelHighDb = 0.0;

inline constexpr int bandTop = 280;
inline constexpr int bandBottom = 396;
inline constexpr double bandLowDb = -72.0;
inline constexpr double bandHighDb = 0.0;

inline constexpr int gainReductionTop = 430;
inline constexpr int gainReductionBottom = 556;
inline constexpr double gainReductionMaxDb = 36.0; // at the bottom edge; 0 at the top

// With automation, a fourth chart below the others shows the automated parameters, and the image
// grows to hold it.
inline constexpr int automationTop = 590;
inline constexpr int automationBottom = 706;
inline constexpr int heightWithAutomation = 750;
} // namespace tracePlotLayout

/** Draws the trace of one render, with its automated parameters if any. */
juce::Image drawTracePlot (const LevelTrace& trace, const PlotCaption& caption, const std::vector<AutomationTrace>& automation = {});
} // namespace tessavore::render
