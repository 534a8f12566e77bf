#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessavore::editor
{
/** Draws the editor's knobs and labels in the product's palette. */
class TessavoreLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    TessavoreLookAndFeel() = default;
    ~TessavoreLookAndFeel() override = default;

    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosition,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE (TessavoreLookAndFeel)
};

/** Makes a slider the knob this look-and-feel draws: rotary, with its value box below it in the
    palette's colours. */
void configureKnob (juce::Slider& knob);
} // namespace tessavore::editor
