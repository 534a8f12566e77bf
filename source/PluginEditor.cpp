/*
 * Builds, lays out and paints the plug-in's window: four parameter knobs with captions, two headed
 * meter sections and a brand mark drawn over the children. The knobColumns table of member
 * pointers drives the knobs' setup, stacking, attachment and placement, so these steps share one
 * order. resized computes the panel and brand rectangles that the paint methods read, so a layout
 * has to come before painting. The background is painted through meterPanel, which is given
 * paintStaticLayers as a callback, and a timer feeds that panel the processor's meter readings.
 */
#include "PluginEditor.h"

#include "editor/Palette.h"

#include <utility>

namespace tessavore::editor
{
namespace
{
void configureMainLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, palette::textSecondary);
    label.setFont (juce::FontOptions (12.0f));
}
} // namespace
} // namespace tessavore::editor

// The window itself keeps its global name, which the plug-in's creation hook uses.
using namespace tessavore::editor;
using namespace tessavore::editor::palette;

//==============================================================================
const std::array<TessavoreAudioProcessorEditor::KnobColumn, 4> TessavoreAudioProcessorEditor::knobColumns { {
    { &TessavoreAudioProcessorEditor::frequencySlider, &TessavoreAudioProcessorEditor::frequencyLabel, &TessavoreAudioProcessorEditor::frequencyAttachment, &tessavore::parameters::frequency },
    { &TessavoreAudioProcessorEditor::qSlider, &TessavoreAudioProcessorEditor::qLabel, &TessavoreAudioProcessorEditor::qAttachment, &tessavore::parameters::q },
    { &TessavoreAudioProcessorEditor::saturationSlider, &TessavoreAudioProcessorEditor::saturationLabel, &TessavoreAudioProcessorEditor::saturationAttachment, &tessavore::parameters::saturation },
    { &TessavoreAudioProcessorEditor::parallelAmountSlider, &TessavoreAudioProcessorEditor::parallelAmountLabel, &TessavoreAudioProcessorEditor::parallelAmountAttachment, &tessavore::parameters::parallelAmount },
} };

//==============================================================================
TessavoreAudioProcessorEditor::TessavoreAudioProcessorEditor (TessavoreAudioProcessor& owner)
    : AudioProcessorEditor (owner),
      processorRef (owner),
      meterPanel (*this, [this] (juce::Graphics& g)
                  { paintStaticLayers (g); })
{
    setLookAndFeel (&lookAndFeel);
    // An opaque window must paint every pixel itself; the full-size fills in paintStaticLayers
    // have to keep that promise.
    setOpaque (true);
    setResizable (true, false);
    setResizeLimits (620, 520, 980, 760);
    setSize (760, 600);

    for (const auto& column : knobColumns)
    {
        configureKnob (this->*column.knob);
        configureMainLabel (this->*column.caption, column.parameter->name);
    }

    frequencySlider.setNumDecimalPlacesToDisplay (0);

    titleLabel.setText ("TESSAVORE", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, textPrimary);
    titleLabel.setFont (juce::FontOptions (25.0f, juce::Font::bold));

    subtitleLabel.setText ("Band-Pass Parallel Dynamics Processor", juce::dontSendNotification);
    subtitleLabel.setJustificationType (juce::Justification::centredLeft);
    subtitleLabel.setColour (juce::Label::textColourId, textSecondary);
    subtitleLabel.setFont (juce::FontOptions (12.0f));

    for (auto* sectionLabel : { &analysisLabel, &gainOutputLabel })
    {
        sectionLabel->setJustificationType (juce::Justification::centredLeft);
        sectionLabel->setColour (juce::Label::textColourId, textSecondary.withMultipliedAlpha (0.95f));
        sectionLabel->setFont (juce::FontOptions (10.0f, juce::Font::bold));
    }

    analysisLabel.setText ("ANALYSIS", juce::dontSendNotification);
    gainOutputLabel.setText ("GAIN / OUTPUT", juce::dontSendNotification);

    // Later children lie above earlier ones: the headings, the knobs, then their captions.
    for (auto* child : { &titleLabel, &subtitleLabel, &analysisLabel, &gainOutputLabel })
        addAndMakeVisible (*child);

    for (const auto& column : knobColumns)
        addAndMakeVisible (this->*column.knob);

    for (const auto& column : knobColumns)
        addAndMakeVisible (this->*column.caption);

    // Each attachment gives its knob the parameter's range and current value, then keeps the two
    // in step. It refers to the knob, so it has to be destroyed first.
    for (const auto& column : knobColumns)
        this->*column.attachment = std::make_unique<SliderAttachment> (processorRef.parameterState, column.parameter->id, this->*column.knob);

    // The attachment installs the parameter's own text conversion, which writes seven decimals
    // for a continuous range. Hertz read better as whole numbers, so the frequency box goes
    // back to the knob's own formatting with the zero decimal places set above.
    frequencySlider.textFromValueFunction = nullptr;
    // Clearing the function does not refresh the box by itself; this turns a 1000.0000000 written
    // during attachment into 1000.
    frequencySlider.updateText();

    // setSize already ran one layout before the children were added; the size has not changed
    // since, so this one has to be called by hand.
    resized();
    startTimer (MeterPanel::refreshIntervalMs);
}

TessavoreAudioProcessorEditor::~TessavoreAudioProcessorEditor()
{
    // The members are destroyed before the Component base, so the base must let go of lookAndFeel
    // while it still exists.
    setLookAndFeel (nullptr);
}

//==============================================================================
void TessavoreAudioProcessorEditor::paint (juce::Graphics& g)
{
    meterPanel.paint (g);
}

// Depends only on the window size, the palette and the rectangles set by resized, so its picture
// changes only with a layout. Anything that moves with the signal belongs in meterPanel instead.
void TessavoreAudioProcessorEditor::paintStaticLayers (juce::Graphics& g) const
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.fillAll (bgOuter);

    g.setGradientFill (juce::ColourGradient (bgInner, 0.0f, 0.0f, bgOuter.brighter (0.06f), 0.0f, (float) height, false));
    g.fillRect (0, 0, width, height);

    const std::array panels { headerBounds, controlsBounds, analysisBounds };

    // The cast selects the 0 to 255 overload of withAlpha; the float one takes 0 to 1. 0xe6 is 230
    // of 255, about 90 % opaque, so the gradient shows through faintly.
    g.setColour (panelFill.withAlpha ((juce::uint8) 0xe6));
    for (const auto& panel : panels)
        g.fillRoundedRectangle (panel.toFloat(), 12.0f);

    g.setColour (panelStroke.withAlpha ((juce::uint8) 0xb2));
    for (const auto& panel : panels)
        g.drawRoundedRectangle (panel.toFloat(), 12.0f, 1.0f);

    // Where the two section headings meet; the meter bars cross it and hide it there.
    const auto dividerX = (float) (analysisBounds.getX() + analysisBounds.getWidth() / 2);
    g.setColour (panelStroke.withAlpha ((juce::uint8) 0x73));
    g.drawLine (dividerX,
                (float) (analysisBounds.getY() + 24),
                dividerX,
                (float) (analysisBounds.getBottom() - 12),
                1.0f);
}

void TessavoreAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // Empty until the first layout; after it the limits in resized keep the box at least 180 by 42
    // px.
    if (brandBounds.getWidth() <= 0 || brandBounds.getHeight() <= 0)
        return;

    // The meters' repaints, thirty a second, never reach the brand mark, and laying out and
    // stroking its glyphs costs more than the rest of such a repaint's children together.
    // Descenders and the shadow stay within 24 px below the baseline, the italic overhang
    // within 8 px to either side.
    if (! g.clipRegionIntersects (brandBounds.expanded (8, 0).withTrimmedBottom (-24)))
        return;

    // The baseline sits on the bottom edge, so descenders and the shadow reach below the box.
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (juce::FontOptions (42.0f, juce::Font::italic),
                             "Quillastro",
                             (float) brandBounds.getX(),
                             (float) brandBounds.getBottom(),
                             (float) brandBounds.getWidth(),
                             juce::Justification::centredRight,
                             0.0f);

    // One outline serves the shadow, the gold fill and the bright edge, painted in that order from
    // back to front. The shadow is a copy, as applyTransform moves a path in place.
    juce::Path text;
    glyphs.createPath (text);

    juce::Path shadow (text);
    shadow.applyTransform (juce::AffineTransform::translation (2.2f, 2.0f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x9e));
    g.fillPath (shadow);

    const auto centreX = (float) (brandBounds.getX() + brandBounds.getWidth() / 2);
    juce::ColourGradient gold (goldLight,
                               centreX,
                               (float) (brandBounds.getY() + 4),
                               goldDark,
                               centreX,
                               (float) (brandBounds.getBottom() - 2),
                               false);
    // In a 600 px high window the gradient runs from y 12 to 63, so goldMid falls near 35 and a
    // second bright band near 44, before the fade to goldDark. Descenders below its end stay
    // goldDark.
    gold.addColour (0.45, goldMid);
    gold.addColour (0.63, goldLight);
    g.setGradientFill (gold);
    g.fillPath (text);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x38));
    g.strokePath (text, juce::PathStrokeType (0.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
void TessavoreAudioProcessorEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    auto area = getLocalBounds().reduced (18);
    headerBounds = area.removeFromTop (76);
    area.removeFromTop (10);
    analysisBounds = area.removeFromBottom (244);
    area.removeFromBottom (10);
    // The other two panels have fixed heights, so the knobs absorb changes in window height: they
    // get 224 px of 600, and 144 px at the minimum of 520.
    controlsBounds = area;

    auto headerInner = headerBounds.reduced (16, 12);
    titleLabel.setBounds (headerInner.removeFromTop (30));
    subtitleLabel.setBounds (headerInner.removeFromTop (18));

    // Products in float, rounded halves-to-even: 625 px wide gives 212, not 213.
    const auto brandWidth = juce::jlimit (180, 340, juce::roundToInt ((float) width * 0.34f));
    const auto brandHeight = juce::jlimit (42, 72, juce::roundToInt ((float) height * 0.095f));
    // 34 px is the 18 px window margin plus the header's 16 px inset, so the mark ends in line
    // with the header's content: at 760 px wide, 468 + 258 = 726.
    brandBounds = { width - brandWidth - 34, 8, brandWidth, brandHeight };

    auto knobRow = controlsBounds.reduced (14, 10);
    // 30 is the three 10 px gaps between four columns, so both numbers must change with the table.
    // At 760 px wide the row has 696 px, giving (696 - 30) / 4 = 166 and 2 px left over on the
    // right.
    const auto knobWidth = juce::jmax (0, (knobRow.getWidth() - 30) / 4);
    for (size_t index = 0; index < knobColumns.size(); ++index)
    {
        auto column = knobRow.removeFromLeft (knobWidth);

        if (index + 1 < knobColumns.size())
            knobRow.removeFromLeft (10);

        (this->*knobColumns[index].caption).setBounds (column.removeFromTop (20));
        column.removeFromTop (2);
        (this->*knobColumns[index].knob).setBounds (column.reduced (4, 0));
    }

    auto analysisInner = analysisBounds.reduced (14, 10);
    auto captionRow = analysisInner.removeFromTop (16);
    // Splits at the same x as the painted divider: at 760 px wide, 32 + 348 = 380, and the divider
    // stands at 18 + 362 = 380.
    analysisLabel.setBounds (captionRow.removeFromLeft (captionRow.getWidth() / 2));
    gainOutputLabel.setBounds (captionRow);
    analysisInner.removeFromTop (6);

    meterPanel.layOut (analysisInner);
}

//==============================================================================
void TessavoreAudioProcessorEditor::timerCallback()
{
    // Timer callbacks run on the message thread, so components may be repainted from here; the
    // readings are fetched afresh at each tick.
    meterPanel.tick (processorRef.getAnalysisMeters());
}
