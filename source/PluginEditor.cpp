#include "PluginEditor.h"

#include "TessavorePalette.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace
{
//==============================================================================
// Palette: every colour the editor draws with comes from here.
using namespace TessavorePalette;

// Knob parts that only the knob uses.
const juce::Colour knobBody { 0xff0f1116 };
const juce::Colour knobRim { 0xff373e4b };
const juce::Colour knobTrack { 0xff3b4352 };

// Outline of a knob's value box while a value is typed in.
const juce::Colour valueChipOutline { 0xff363d4c };

//==============================================================================
class TessavoreLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    TessavoreLookAndFeel() = default;
    ~TessavoreLookAndFeel() override = default;

    // Disabled labels are drawn like enabled ones: the editor never disables anything, and a
    // host-side dimming would only make the readouts harder to read.
    void drawLabel (juce::Graphics& g, juce::Label& label) override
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
            g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f) },
                                    6.0f,
                                    1.0f);
        }

        g.setColour (label.findColour (juce::Label::textColourId));
        g.setFont (label.getFont());
        g.drawFittedText (label.getText(), label.getLocalBounds().reduced (6, 0), label.getJustificationType(), 1);
    }

    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosition,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider&) override
    {
        const auto areaX = (float) x;
        const auto areaY = (float) y;
        const auto areaWidth = (float) width;
        const auto areaHeight = (float) height;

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

        const auto angle = rotaryStartAngle + sliderPosition * (rotaryEndAngle - rotaryStartAngle);

        juce::Path valueArc;
        valueArc.addCentredArc (centreX, centreY, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
        g.setColour (accent);
        g.strokePath (valueArc, juce::PathStrokeType (3.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        juce::Path pointer;
        pointer.addRoundedRectangle (-1.6f, 1.5f - arcRadius, 3.2f, 13.0f, 1.2f);
        pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centreX, centreY));
        g.setColour (textPrimary);
        g.fillPath (pointer);
    }

private:
    JUCE_DECLARE_NON_COPYABLE (TessavoreLookAndFeel)
};

//==============================================================================
void configureMainLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, textSecondary);
    label.setFont (juce::FontOptions (12.0f));
}

void configureMeterLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, textSecondary);
    label.setFont (juce::FontOptions (11.0f));
}

void configureKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 98, 24);
    knob.setColour (juce::Slider::textBoxTextColourId, textPrimary);
    knob.setColour (juce::Slider::textBoxBackgroundColourId, valueChip);
    knob.setColour (juce::Slider::textBoxOutlineColourId, valueChipOutline);
    knob.setColour (juce::Slider::textBoxHighlightColourId, accent.withAlpha ((juce::uint8) 0x59));
}

//==============================================================================
using tessavore::engine::metersByRow;


// Per tick, not per second: rises show within a few frames, falls linger long enough to read.
constexpr float risingFactor = 0.42f;
constexpr float fallingFactor = 0.16f;
constexpr int refreshIntervalMs = 33;

// Analysis rows: 20 px high, one every 24 px.
constexpr int meterRowHeight = 20;
constexpr int meterRowPitch = 24;
constexpr int meterCaptionWidth = 96;

/** A bar and the pixel column after it: the area repainted when the bar changes. The
    renderer rasterises a shape only within the clip's bounds and shaves a fraction of a pixel
    off a right edge that lies on them, so the bar's right end is never clipped right there. */
juce::Rectangle<int> withMargin (juce::Rectangle<int> bar) { return bar.withTrimmedRight (-1); }

const juce::FontOptions meterReadoutFont { 10.0f };

// Tracks and fills are rounded rectangles with this corner size.
constexpr float meterCornerSize = 3.0f;
constexpr int meterCornerPixels = 3;
} // namespace

//==============================================================================
/** Lays out meter readouts from their characters' glyphs, shaped once.

    A readout is a new text on almost every tick, and shaping a text costs far more than
    drawing it. Readouts use a dozen characters, which fonts set side by side, without kerning
    or ligatures, in the few orders that readouts put them in; so the characters are shaped
    once, and a readout's glyphs follow one another by their advances. Construction checks
    this against the shaper itself on texts holding every pair of characters that a readout
    can hold; if the font does anything else with them, nothing is laid out here and readouts
    go through the shaper as any text does. */
class TessavoreAudioProcessorEditor::ReadoutLayout
{
public:
    explicit ReadoutLayout (const juce::Font& fontToUse)
    {
        // Every character a readout can hold, in an order a readout could hold them. Taken
        // from one line, the glyphs share one font, which lets them be drawn as one run.
        const juce::String characters ("-0123456789.0 dB");
        juce::GlyphArrangement line;
        line.addLineOfText (fontToUse, characters, 0.0f, 0.0f);

        if (line.getNumGlyphs() != characters.length())
            return;

        for (const auto& glyph : line)
        {
            const auto character = (size_t) glyph.getCharacter();

            if (character < glyphs.size() && ! glyphs[character].has_value())
            {
                auto atOrigin = glyph;
                atOrigin.moveBy (-glyph.getLeft(), 0.0f);
                glyphs[character] = atOrigin;
            }
        }

        // Readouts put the characters side by side in only a few ways: a minus before a
        // digit, digits in any order, a point between digits, a digit before " dB". These
        // texts hold every such pair.
        juce::StringArray readoutLikeTexts;
        juce::String everyDigitPair;

        for (int first = 0; first < 10; ++first)
        {
            readoutLikeTexts.add ("-" + juce::String (first) + "." + juce::String (first) + " dB");

            for (int second = 0; second < 10; ++second)
                everyDigitPair << first << second;
        }

        readoutLikeTexts.add (everyDigitPair + ".0 dB");

        usable = true;

        for (const auto& text : readoutLikeTexts)
        {
            juce::GlyphArrangement shaped, expected, composed;
            shaped.addCurtailedLineOfText (fontToUse, text, 0.0f, 0.0f, std::numeric_limits<float>::max(), false);

            for (const auto& glyph : shaped)
                if (! glyph.isWhitespace())
                    expected.addGlyph (glyph);

            if (! (layOut (text, std::numeric_limits<float>::max(), composed) && sameGlyphs (composed, expected)))
            {
                usable = false;
                return;
            }
        }
    }

    /** The text's visible glyphs at baseline 0 from x = 0, as a line of text no wider than
        maxWidth would be shaped; false when this layout cannot say. */
    bool layOut (const juce::String& text, float maxWidth, juce::GlyphArrangement& arrangement) const
    {
        if (! usable)
            return false;

        auto x = 0.0f;

        for (const auto character : text)
        {
            if ((size_t) character >= glyphs.size() || ! glyphs[(size_t) character].has_value())
                return false;

            auto glyph = *glyphs[(size_t) character];
            const auto advance = glyph.getRight() - glyph.getLeft();

            // A space inside a line draws nothing and moves neither end of the line, so it is
            // left out rather than looked up and drawn as an empty glyph.
            if (! glyph.isWhitespace())
            {
                glyph.moveBy (x, 0.0f);
                arrangement.addGlyph (glyph);
            }

            x += advance;
        }

        return x <= maxWidth;
    }

private:
    static bool sameGlyphs (const juce::GlyphArrangement& a, const juce::GlyphArrangement& b)
    {
        if (a.getNumGlyphs() != b.getNumGlyphs())
            return false;

        // The same outlines at the same places: the same glyphs of the same font and size.
        return std::equal (a.begin(), a.end(), b.begin(), [] (const juce::PositionedGlyph& p, const juce::PositionedGlyph& q)
                           {
            juce::Path outlineOfP, outlineOfQ;
            p.createPath (outlineOfP);
            q.createPath (outlineOfQ);

            return p.getCharacter() == q.getCharacter() && p.isWhitespace() == q.isWhitespace() && juce::exactlyEqual (p.getLeft(), q.getLeft())
                   && juce::exactlyEqual (p.getRight(), q.getRight()) && juce::exactlyEqual (p.getBaselineY(), q.getBaselineY())
                   && p.getBounds() == q.getBounds() && outlineOfP == outlineOfQ; });
    }

    std::array<std::optional<juce::PositionedGlyph>, 128> glyphs;
    bool usable = false;
};

//==============================================================================
TessavoreAudioProcessorEditor::TessavoreAudioProcessorEditor (TessavoreAudioProcessor& owner)
    : AudioProcessorEditor (owner),
      processorRef (owner),
      editorLookAndFeel (std::make_unique<TessavoreLookAndFeel>()),
      readoutLayout (std::make_unique<const ReadoutLayout> (juce::Font (meterReadoutFont)))
{
    setLookAndFeel (editorLookAndFeel.get());
    setOpaque (true);
    setResizable (true, false);
    setResizeLimits (620, 520, 980, 760);
    setSize (760, 600);

    for (auto* knob : { &frequencySlider, &qSlider, &saturationSlider, &parallelAmountSlider })
        configureKnob (*knob);

    frequencySlider.setNumDecimalPlacesToDisplay (0);

    configureMainLabel (frequencyLabel, "Frequency");
    configureMainLabel (qLabel, "Q");
    configureMainLabel (saturationLabel, "Saturation");
    configureMainLabel (parallelAmountLabel, "Parallel Amount");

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

    for (size_t row = 0; row < meterLabels.size(); ++row)
        configureMeterLabel (meterLabels[row], metersByRow[row].caption);

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel,
                                                                 &subtitleLabel,
                                                                 &analysisLabel,
                                                                 &gainOutputLabel,
                                                                 &frequencySlider,
                                                                 &qSlider,
                                                                 &saturationSlider,
                                                                 &parallelAmountSlider,
                                                                 &frequencyLabel,
                                                                 &qLabel,
                                                                 &saturationLabel,
                                                                 &parallelAmountLabel })
        addAndMakeVisible (*child);

    for (auto& meterLabel : meterLabels)
        addAndMakeVisible (meterLabel);

    auto& state = processorRef.parameterState;
    frequencyAttachment = std::make_unique<SliderAttachment> (state, tessavore::parameters::frequency.id, frequencySlider);
    qAttachment = std::make_unique<SliderAttachment> (state, tessavore::parameters::q.id, qSlider);
    saturationAttachment = std::make_unique<SliderAttachment> (state, tessavore::parameters::saturation.id, saturationSlider);
    parallelAmountAttachment = std::make_unique<SliderAttachment> (state, tessavore::parameters::parallelAmount.id, parallelAmountSlider);

    // The attachment installs the parameter's own text conversion, which writes seven decimals
    // for a continuous range. Hertz read better as whole numbers, so the frequency box goes
    // back to the knob's own formatting with the zero decimal places set above.
    frequencySlider.textFromValueFunction = nullptr;
    frequencySlider.updateText();

    resized();
    startTimer (refreshIntervalMs);
}

TessavoreAudioProcessorEditor::~TessavoreAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::String TessavoreAudioProcessorEditor::formatMeterValue (float valueDb)
{
    return juce::String ((double) valueDb, 1) + " dB";
}

//==============================================================================
void TessavoreAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The first paint after a resize draws directly: while the host drags the window's size,
    // every paint is such a paint, and building the image as well would only slow it down.
    const auto firstPaintAtThisSize = ! std::exchange (paintedAtThisSize, true);

    if (cacheStaticLayers && ! firstPaintAtThisSize)
        drawStaticLayersFromCache (g);
    else
        paintStaticLayers (g);

    paintMeters (g);
}

void TessavoreAudioProcessorEditor::drawStaticLayersFromCache (juce::Graphics& g)
{
    // One image pixel per physical pixel: at the display's scale the copy back is a straight
    // blit, and the pixels are those the direct drawing would have made.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (staticLayers.isNull() || ! juce::exactlyEqual (scale, staticLayersScale))
    {
        const auto imageArea = (getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
        staticLayers = juce::Image (juce::Image::ARGB, imageArea.getWidth(), imageArea.getHeight(), true, juce::SoftwareImageType());
        staticLayersScale = scale;

        juce::Graphics cacheGraphics (staticLayers);
        cacheGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintStaticLayers (cacheGraphics);
    }

    // Each bar's track covers the bar opaquely between its rounded ends, so under a bar only
    // the ends need the layers. A tick repaints bars and nothing else, and the renderer
    // copies an image over the bounding box of the whole clip, so each bar is copied alone.
    {
        const juce::Graphics::ScopedSaveState beforeBarExclusions (g);

        for (const auto& bar : meterBarBounds)
            g.excludeClipRegion (withMargin (bar));

        if (! g.isClipEmpty())
            drawStaticLayersOver (g, g.getClipBounds());
    }

    // At a fractional scale a bar's edges fall inside physical pixels, where the track only
    // partly covers what lies under it; there the whole bar is copied.
    const auto barEdgesOnWholePixels = juce::exactlyEqual (scale, std::round (scale));

    for (const auto& bar : meterBarBounds)
    {
        if (bar.isEmpty() || ! g.clipRegionIntersects (withMargin (bar)))
            continue;

        const juce::Graphics::ScopedSaveState beforeBarClip (g);
        g.reduceClipRegion (withMargin (bar));

        if (barEdgesOnWholePixels)
            g.excludeClipRegion (bar.reduced (meterCornerPixels, 0));

        drawStaticLayersOver (g, withMargin (bar));
    }
}

void TessavoreAudioProcessorEditor::drawStaticLayersOver (juce::Graphics& g, juce::Rectangle<int> area) const
{
    // The renderer prepares an image's copy over the whole image before clipping it, so only
    // the part under the area is handed over, placed on the same physical pixels.
    const auto physicalArea = (area.toFloat() * staticLayersScale).getSmallestIntegerContainer().getIntersection (staticLayers.getBounds());

    if (physicalArea.isEmpty())
        return;

    g.drawImageTransformed (staticLayers.getClippedImage (physicalArea),
                            juce::AffineTransform::translation (physicalArea.getPosition().toFloat()).scaled (1.0f / staticLayersScale));
}

void TessavoreAudioProcessorEditor::paintStaticLayers (juce::Graphics& g) const
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.fillAll (bgOuter);

    g.setGradientFill (juce::ColourGradient (bgInner, 0.0f, 0.0f, bgOuter.brighter (0.06f), 0.0f, (float) height, false));
    g.fillRect (0, 0, width, height);

    const std::array panels { headerBounds, controlsBounds, analysisBounds };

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

int TessavoreAudioProcessorEditor::fillWidthOf (size_t row) const noexcept
{
    const auto& scale = metersByRow[row];
    const auto fraction = juce::jlimit (0.0f, 1.0f, (displayedMeters.*(scale.value) - scale.emptyAtDb) / scale.spanDb);

    // roundToInt rounds halves to even, so a fill never grows by a stray half pixel.
    return juce::roundToInt (fraction * (float) meterBarBounds[row].getWidth());
}

TessavoreAudioProcessorEditor::MeterAppearance TessavoreAudioProcessorEditor::appearanceOf (size_t row) const noexcept
{
    // A float times ten is exact in double, and the one-decimal text rounds that exact value
    // to the nearest whole number of tenths, halves to even, as nearbyint does; the sign is
    // written for every negative value, -0.0 included.
    const auto value = displayedMeters.*(metersByRow[row].value);
    return { fillWidthOf (row), std::signbit (value), std::nearbyint (std::abs ((double) value) * 10.0) };
}

void TessavoreAudioProcessorEditor::paintMeters (juce::Graphics& g) const
{
    g.setFont (meterReadoutFont);

    for (size_t row = 0; row < metersByRow.size(); ++row)
    {
        const auto& bar = meterBarBounds[row];

        // A tick repaints single rows; the others would be drawn only to be clipped away.
        if (bar.isEmpty() || ! g.clipRegionIntersects (bar))
            continue;

        // Track, fill and readout all lie within the bar. Clipped to it and its margin, the
        // renderer works over the bar alone instead of over everything the repaint covers.
        const juce::Graphics::ScopedSaveState beforeBarClip (g);
        g.reduceClipRegion (withMargin (bar));

        g.setColour (barTrack);
        g.fillRoundedRectangle (bar.toFloat(), meterCornerSize);

        const auto fillWidth = fillWidthOf (row);

        if (fillWidth > 0)
        {
            g.setColour (accent);
            g.fillRoundedRectangle (bar.withWidth (fillWidth).toFloat(), meterCornerSize);
        }

        g.setColour (textSecondary.withAlpha ((juce::uint8) 0xe6));

        // The readout is placed exactly as drawText places it: one line curtailed to the
        // area's width, then justified within the area.
        const auto text = formatMeterValue (displayedMeters.*(metersByRow[row].value));
        const auto textArea = bar.reduced (6, 0);
        juce::GlyphArrangement readout;

        if (layOutReadout (text, (float) textArea.getWidth(), readout))
        {
            readout.justifyGlyphs (0, readout.getNumGlyphs(), 0.0f, 0.0f, (float) textArea.getWidth(), (float) textArea.getHeight(), juce::Justification::centredRight);
            readout.draw (g, juce::AffineTransform::translation ((float) textArea.getX(), (float) textArea.getY()));
        }
        else
        {
            g.drawText (text, textArea, juce::Justification::centredRight, false);
        }
    }
}

bool TessavoreAudioProcessorEditor::layOutReadout (const juce::String& text, float maxWidth, juce::GlyphArrangement& glyphs) const
{
    return readoutLayout->layOut (text, maxWidth, glyphs);
}

void TessavoreAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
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
    controlsBounds = area;

    auto headerInner = headerBounds.reduced (16, 12);
    titleLabel.setBounds (headerInner.removeFromTop (30));
    subtitleLabel.setBounds (headerInner.removeFromTop (18));

    // Products in float, rounded halves-to-even: 625 px wide gives 212, not 213.
    const auto brandWidth = juce::jlimit (180, 340, juce::roundToInt ((float) width * 0.34f));
    const auto brandHeight = juce::jlimit (42, 72, juce::roundToInt ((float) height * 0.095f));
    brandBounds = { width - brandWidth - 34, 8, brandWidth, brandHeight };

    auto knobRow = controlsBounds.reduced (14, 10);
    const auto knobWidth = juce::jmax (0, (knobRow.getWidth() - 30) / 4);
    const std::array<std::pair<juce::Slider*, juce::Label*>, 4> knobColumns { { { &frequencySlider, &frequencyLabel },
                                                                                { &qSlider, &qLabel },
                                                                                { &saturationSlider, &saturationLabel },
                                                                                { &parallelAmountSlider, &parallelAmountLabel } } };

    for (size_t index = 0; index < knobColumns.size(); ++index)
    {
        auto column = knobRow.removeFromLeft (knobWidth);

        if (index + 1 < knobColumns.size())
            knobRow.removeFromLeft (10);

        knobColumns[index].second->setBounds (column.removeFromTop (20));
        column.removeFromTop (2);
        knobColumns[index].first->setBounds (column.reduced (4, 0));
    }

    auto analysisInner = analysisBounds.reduced (14, 10);
    auto captionRow = analysisInner.removeFromTop (16);
    analysisLabel.setBounds (captionRow.removeFromLeft (captionRow.getWidth() / 2));
    gainOutputLabel.setBounds (captionRow);
    analysisInner.removeFromTop (6);

    // The rows area is 202 px high at every size, but nine rows at a 24 px pitch need 212:
    // taking rows off the top of it would leave the ninth ("Sat Drive") 10 px high and its bar
    // with no height at all, so that meter would never show. Instead every row keeps the same
    // pitch and height, and the ninth extends 10 px into the panel's bottom padding; its bar
    // still ends 5 px above the panel's bottom edge. Rows 0 to 7 land exactly where taking
    // them off the top would put them.
    for (size_t row = 0; row < meterLabels.size(); ++row)
    {
        auto rowArea = analysisInner.withY (analysisInner.getY() + (int) row * meterRowPitch).withHeight (meterRowHeight);
        meterLabels[row].setBounds (rowArea.removeFromLeft (meterCaptionWidth));
        meterBarBounds[row] = rowArea.reduced (4, 5);
    }

    // A new size repaints the whole window: the rows show their values on the new bars, and
    // the static layers are drawn anew at the next paint.
    for (size_t row = 0; row < shownMeters.size(); ++row)
        shownMeters[row] = appearanceOf (row);

    staticLayers = {};
    paintedAtThisSize = false;
}

//==============================================================================
void TessavoreAudioProcessorEditor::timerCallback()
{
    const auto published = processorRef.getAnalysisMeters();

    for (const auto& row : metersByRow)
    {
        auto& displayed = displayedMeters.*(row.value);
        const auto target = published.*(row.value);
        const auto factor = displayed < target ? risingFactor : fallingFactor;
        displayed = displayed + (target - displayed) * factor;
    }

    repaintChangedMeters();
}

void TessavoreAudioProcessorEditor::repaintChangedMeters()
{
    for (size_t row = 0; row < shownMeters.size(); ++row)
    {
        const auto appearance = appearanceOf (row);

        if (appearance != shownMeters[row])
        {
            shownMeters[row] = appearance;
            repaint (withMargin (meterBarBounds[row]));
        }
    }
}
