/*
 * Paints labels and rotary sliders with plain JUCE drawing calls, and prepares the sliders that
 * are to look this way. configureKnob stores the style, value box and box colours on the slider;
 * the dial takes its colours from the palette constants, while a label is painted in the colours
 * and font it carries. The drawing code keeps no state between calls.
 */
#include "TessavoreLookAndFeel.h"

#include "Palette.h"

namespace tessavore::editor
{
namespace
{
using namespace palette;

// Knob parts that only the knob uses.
const juce::Colour knobBody { 0xff0f1116 };
const juce::Colour knobRim { 0xff373e4b };
const juce::Colour knobTrack { 0xff3b4352 };

// Outline of a knob's value box while a value is typed in.
const juce::Colour valueChipOutline { 0xff363d4c };
} // namespace

// Disabled labels are drawn like enabled ones: the editor never disables anything, and a
// host-side dimming would only make the readouts harder to read.
void TessavoreLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto area = label.getLocalBounds().toFloat();
    const auto background = label.findColour (juce::Label::backgroundColourId);

    if (background.getAlpha() != 0)
    {
        g.setColour (background);
        g.fillRoundedRectangle (area, 6.0f);
    }

    if (label.isBeingEdited())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
        // A one-pixel stroke straddles its path, so the half-pixel inset keeps it inside the
        // label: a width of 98 gives a path from 0.5 to 97.5. The jmax rules out negative sizes.
        g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f) },
                                6.0f,
                                1.0f);
    }

    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (label.getFont());
    g.drawFittedText (label.getText(), label.getLocalBounds().reduced (6, 0), label.getJustificationType(), 1);
}

void TessavoreLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                             int x,
                                             int y,
                                             int width,
                                             int height,
                                             float sliderPosition,
                                             float rotaryStartAngle,
                                             float rotaryEndAngle,
                                             juce::Slider&)
{
    const auto areaX = (float) x;
    const auto areaY = (float) y;
    const auto areaWidth = (float) width;
    const auto areaHeight = (float) height;

    // Five pixels stay free at each end of the shorter side: 98 by 80 gives a diameter of 70, with
    // left at x + 14 and top at y + 5.
    const auto diameter = juce::jmin (areaWidth, areaHeight) - 10.0f;
    const auto left = areaX + (areaWidth - diameter) / 2.0f;
    const auto top = areaY + (areaHeight - diameter) / 2.0f;
    const auto radius = diameter / 2.0f;
    const auto centreX = left + radius;
    const auto centreY = top + radius;
    const auto arcRadius = radius - 8.0f;

    g.setColour (knobBody);
    g.fillEllipse (left, top, diameter, diameter);

    g.setColour (knobRim);
    g.drawEllipse (left, top, diameter, diameter, 1.0f);

    juce::Path track;
    track.addCentredArc (centreX, centreY, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (knobTrack);
    g.strokePath (track, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // A position of 0.25 between angles 4 and 8 gives 5.
    const auto angle = rotaryStartAngle + sliderPosition * (rotaryEndAngle - rotaryStartAngle);

    juce::Path valueArc;
    valueArc.addCentredArc (centreX, centreY, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (accent);
    g.strokePath (valueArc, juce::PathStrokeType (3.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path pointer;
    // Built upright around the origin, so that the rotation turns it about the knob's centre once
    // moved there; moving first would swing it round the origin. Its outer end lies at the inner
    // edge of the 3-pixel track, 1.5 inside the centre line.
    pointer.addRoundedRectangle (-1.6f, 1.5f - arcRadius, 3.2f, 13.0f, 1.2f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centreX, centreY));
    g.setColour (textPrimary);
    g.fillPath (pointer);
}

void configureKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The false leaves the value box editable, so a value can be typed in.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 98, 24);
    knob.setColour (juce::Slider::textBoxTextColourId, textPrimary);
    knob.setColour (juce::Slider::textBoxBackgroundColourId, valueChip);
    knob.setColour (juce::Slider::textBoxOutlineColourId, valueChipOutline);
    knob.setColour (juce::Slider::textBoxHighlightColourId, accent.withAlpha ((juce::uint8) 0x59));
}
} // namespace tessavore::editor
