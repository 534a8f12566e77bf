#include "EditorTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
using namespace tessavore::test;

// The palette, restated from the design rather than taken from the editor.
const juce::Colour bgInner { 0xff101217 };
const juce::Colour panelFill { 0xff15181e };
const juce::Colour textPrimary { 0xffe9edf3 };
const juce::Colour textSecondary { 0xff97a0ae };
const juce::Colour accent { 0xff8eb6ff };
const juce::Colour barTrack { 0xff2a303a };
const juce::Colour goldDark { 0xff896223 };
const juce::Colour goldMid { 0xffcda048 };
const juce::Colour goldLight { 0xffffe296 };
const juce::Colour knobBody { 0xff0f1116 };
const juce::Colour knobTrack { 0xff3b4352 };

// bgOuter 0xff0a0c0f brightened by 0.06: each channel 255 - (255 - c) / 1.06, truncated.
const juce::Colour gradientBottom { 0xff17191c };

// Pixels fully inside an opaque shape come out exact; the renderer's 8-bit compositing and
// gradient tables can move a blended pixel by a step or two, never more.
constexpr int blendTolerance = 2;

// The gradient under a pixel row: bgInner at y = 0 to gradientBottom at y = height.
juce::Colour backgroundAt (int pixelRow, int editorHeight)
{
    return lerp (bgInner, gradientBottom, (pixelRow + 0.5) / editorHeight);
}

juce::Image render (Editor& editor)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

TEST (EditorPainting, MeterValueText)
{
    const struct
    {
        float valueDb;
        const char* text;
    } cases[] = {
        { -0.04f, "-0.0 dB" }, // negative zero keeps its sign
        { 4.46f, "4.5 dB" },
        { -24.0f, "-24.0 dB" },
        { 0.0f, "0.0 dB" },
        { -20.0f, "-20.0 dB" },
        { 19.0f, "19.0 dB" },
        { -120.0f, "-120.0 dB" },
        { 1.0e7f, "10000000.0 dB" }, // never scientific notation
    };

    for (const auto& c : cases)
        EXPECT_EQ (tessavore::editor::formatMeterValue (c.valueDb), juce::String (c.text)) << c.valueDb;
}

// A readout put together in the bar's own image is written from the value's sign and tenths,
// without a string; it must read as the formatted text does, ties and negative zero included.
TEST (EditorPainting, ReadoutsWrittenWithoutAStringMatchTheFormattedText)
{
    using namespace tessavore::editor;
    std::vector<float> values { 0.0f, -0.0f, -0.04f, 0.05f, -0.05f, 0.25f, -0.25f, 0.35f, 1.25f, 4.46f, 9.95f, 99.95f, -24.0f, -120.0f, 1.0e7f, -1.0e6f, 123456.7f, 9.9e12f };
    juce::Random random (5);

    for (int i = 0; i < 5000; ++i)
        values.push_back ((random.nextFloat() - 0.5f) * std::pow (10.0f, (float) random.nextInt (9)));

    for (const auto value : values)
    {
        ReadoutText text;
        ASSERT_TRUE (writeReadout (readoutValueOf (value), text)) << value;
        EXPECT_EQ (juce::String (text.characters.data(), (size_t) text.length), formatMeterValue (value)) << value;
    }

    // Too long for the buffer, or no number at all: left to the string.
    for (const auto value : { 1.0e14f, -3.0e38f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        ReadoutText text;
        EXPECT_FALSE (writeReadout (readoutValueOf (value), text)) << value;
    }
}

TEST (EditorPainting, BackgroundGradientRunsTopToBottomAtEverySize)
{
    OpenEditor open;

    for (const auto& [width, height] : { std::pair { 760, 600 }, { 620, 520 }, { 980, 760 } })
    {
        open.editor.setSize (width, height);
        const auto image = render (open.editor);

        for (const auto x : { 2, width / 2, width - 3 })
        {
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, 0), bgInner, blendTolerance)) << x << " at " << width << " x " << height;
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, height - 1), gradientBottom, blendTolerance))
                << x << " at " << width << " x " << height;
        }
    }
}

TEST (EditorPainting, PanelsAreTranslucentOverTheGradient)
{
    OpenEditor open;
    const auto image = render (open.editor);

    // Points inside each panel's padding, clear of children and outlines.
    for (const auto& point : { juce::Point { 24, 85 }, juce::Point { 24, 200 }, juce::Point { 24, 450 } })
    {
        const auto expected = over (panelFill, 0xe6, backgroundAt (point.y, 600));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (point.x, point.y), expected, blendTolerance)) << point.toString();
    }
}

//==============================================================================
struct EditorMeterPixels : public ::testing::Test
{
    juce::Image renderWith (const tessavore::engine::AnalysisMeters& meters)
    {
        Inspector::meterPanel (open.editor).setDisplayedMeters (meters);
        return render (open.editor);
    }

    /** Colour of a bar's pixel column x (relative to the bar) on the bar's middle rows. */
    static std::pair<juce::Colour, juce::Colour> middleOf (const juce::Image& image, juce::Rectangle<int> bar, int x)
    {
        return { image.getPixelAt (bar.getX() + x, bar.getCentreY() - 1), image.getPixelAt (bar.getX() + x, bar.getCentreY()) };
    }

    /** Pixels where the value text stands, right-aligned 6 px inside the bar's end: those far
        from both the track and the fill colour. The bar's rounded ends lie outside the area. */
    static int textPixelsNearRightEnd (const juce::Image& image, juce::Rectangle<int> bar)
    {
        int count = 0;

        for (int y = bar.getY(); y < bar.getBottom(); ++y)
            for (int x = bar.getRight() - 60; x < bar.getRight() - 6; ++x)
                if (! coloursMatch (image.getPixelAt (x, y), barTrack, 40) && ! coloursMatch (image.getPixelAt (x, y), accent, 40))
                    ++count;

        return count;
    }

    OpenEditor open;
};

TEST_F (EditorMeterPixels, FillWidthsFollowTheScales)
{
    tessavore::engine::AnalysisMeters meters;
    meters.thresholdDb = -31.0f; // (-31 + 54) / 46 = 1/2
    meters.wetGainDb = 0.0f; // (0 + 18) / 24 = 3/4
    meters.makeupDb = 19.0f; // past the full end
    meters.saturationDriveDb = 10.0f; // 10 / 20 = 1/2, on the ninth row
    meters.detectorDb = -120.0f; // the empty end
    const auto image = renderWith (meters);

    const struct
    {
        int row;
        int fillWidth;
    } rows[] = { { 4, 296 }, { 7, 444 }, { 6, 592 }, { 8, 296 }, { 1, 0 } };

    for (const auto& row : rows)
    {
        const auto bar = Inspector::meterPanel (open.editor).getBarBounds (row.row);
        SCOPED_TRACE (testing::Message() << "row " << row.row);

        // The fill's right edge falls on a whole pixel: the last filled column is pure accent
        // and the next pure track.
        if (row.fillWidth > 0)
        {
            const auto [upper, lower] = middleOf (image, bar, row.fillWidth - 1);
            EXPECT_TRUE (coloursMatch (upper, accent, 0));
            EXPECT_TRUE (coloursMatch (lower, accent, 0));
        }

        if (row.fillWidth < bar.getWidth())
        {
            const auto [upper, lower] = middleOf (image, bar, row.fillWidth);
            EXPECT_TRUE (coloursMatch (upper, barTrack, 0));
            EXPECT_TRUE (coloursMatch (lower, barTrack, 0));
        }

        EXPECT_GT (textPixelsNearRightEnd (image, bar), 8);
    }
}

TEST_F (EditorMeterPixels, ValuesPastTheEmptyEndShowTheTrackOnly)
{
    tessavore::engine::AnalysisMeters meters;
    meters.wetGainDb = -20.0f;
    meters.gainReductionDb = 18.0f / 1184.0f; // rounds to a fill of 0 px: no sliver
    const auto image = renderWith (meters);

    for (const auto row : { 7, 0 })
    {
        const auto bar = Inspector::meterPanel (open.editor).getBarBounds (row);
        EXPECT_TRUE (coloursMatch (middleOf (image, bar, 0).second, barTrack, 0)) << "row " << row;
        EXPECT_GT (textPixelsNearRightEnd (image, bar), 8) << "row " << row;
    }
}

TEST_F (EditorMeterPixels, FirstPaintShowsTheInitialValues)
{
    const auto image = render (open.editor);

    // Threshold -24: (-24 + 54) / 46 of 592 = 386.09, so 386 px; wet gain 0 dB: 444 px.
    for (const auto& [row, fillWidth] : { std::pair { 4, 386 }, { 7, 444 } })
    {
        const auto bar = Inspector::meterPanel (open.editor).getBarBounds (row);
        EXPECT_TRUE (coloursMatch (middleOf (image, bar, fillWidth - 1).second, accent, 0)) << "row " << row;
        EXPECT_TRUE (coloursMatch (middleOf (image, bar, fillWidth).second, barTrack, 0)) << "row " << row;
    }
}

//==============================================================================
// The brand face is a vertical gradient: goldLight, goldMid at 0.45, goldLight at 0.63,
// goldDark at the end, running from 4 px below the box's top to 2 px above its bottom.
juce::Colour goldAt (juce::Rectangle<int> brand, int pixelRow)
{
    const auto top = brand.getY() + 4.0;
    const auto t = juce::jlimit (0.0, 1.0, (pixelRow + 0.5 - top) / (brand.getBottom() - 2.0 - top));

    if (t < 0.45)
        return lerp (goldLight, goldMid, t / 0.45);

    if (t < 0.63)
        return lerp (goldMid, goldLight, (t - 0.45) / 0.18);

    return lerp (goldLight, goldDark, (t - 0.63) / 0.37);
}

TEST (EditorPainting, BrandMarkIsGoldAndStaysInTheCorner)
{
    OpenEditor open;
    const auto image = render (open.editor);
    const auto brand = Inspector::brandBounds (open.editor);

    // Inside the glyphs (away from the thin white edge) every pixel is the gradient's colour
    // for its row; allow the gradient table's steps and the pixel-centre offset. The letters
    // start below the box's upper part, so they show the two lower spans of the gradient:
    // goldMid back to goldLight (0.45 to 0.63) and goldLight down to goldDark (0.63 to 1).
    int middleSpanPixels = 0;
    int lowerSpanPixels = 0;

    for (int y = brand.getY(); y < brand.getBottom(); ++y)
    {
        const auto t = (y + 0.5 - brand.getY() - 4.0) / (brand.getHeight() - 6.0);

        for (int x = brand.getX(); x < brand.getRight(); ++x)
        {
            if (t >= 0.45 && coloursMatch (image.getPixelAt (x, y), goldAt (brand, y), 4))
                ++(t < 0.63 ? middleSpanPixels : lowerSpanPixels);
        }
    }

    EXPECT_GT (middleSpanPixels, 30);
    EXPECT_GT (lowerSpanPixels, 200);

    // Nothing warm anywhere else: the title is near-white, the panels blue-grey. The editor
    // skips the brand mark in repaints that miss this reach, so nothing of it may lie outside.
    const auto brandReach = brand.expanded (8, 0).withTrimmedBottom (-24);
    int warmPixelsElsewhere = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! brandReach.contains (x, y) && image.getPixelAt (x, y).getRed() - image.getPixelAt (x, y).getBlue() > 40)
                ++warmPixelsElsewhere;

    EXPECT_EQ (warmPixelsElsewhere, 0);
}

// A repaint of part of the window, as the meter refresh makes, shows what a full paint shows
// there. Where the clip cuts through an anti-aliased outline the renderer accumulates its
// coverage from a different start and may land one level off; nothing else may differ.
TEST (EditorPainting, PartialRepaintsMatchTheFullPaint)
{
    OpenEditor open;
    const auto full = render (open.editor);
    const auto brand = Inspector::brandBounds (open.editor);

    // The meter panel; the band under the brand box where descenders and the shadow fall;
    // the strip right of the box, where the italic overhang and the shadow may reach.
    for (const auto& area : { Inspector::analysisBounds (open.editor),
                              juce::Rectangle<int> (0, brand.getBottom(), 760, 30),
                              juce::Rectangle<int> (brand.getRight(), 0, 760 - brand.getRight(), 120) })
    {
        // As the window repaints: the same full-size canvas, clipped to the invalidated area.
        juce::Image part (juce::Image::RGB, 760, 600, true, juce::SoftwareImageType());
        {
            juce::Graphics g (part);
            g.reduceClipRegion (area);
            open.editor.paintEntireComponent (g, true);
        }

        int differing = 0;

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                if (! coloursMatch (part.getPixelAt (area.getX() + x, area.getY() + y), full.getPixelAt (area.getX() + x, area.getY() + y), 1))
                    ++differing;

        EXPECT_EQ (differing, 0) << area.toString();
    }
}

//==============================================================================
// Knob 0 at 760 x 600 sits at (36, 136, 158, 182) with a 24 px text box below: its drawing
// area is 158 x 158, so the knob is 148 across, centred at (115, 215), with its arcs on a
// radius of 66 and its pointer reaching from 51.5 to 64.5 px out along the current angle.
constexpr float knobCentreX = 115.0f;
constexpr float knobCentreY = 215.0f;

juce::Colour pixelOnRay (const juce::Image& image, float angle, float distance)
{
    // The pixel containing this point lies wholly within 1.42 px of the ray, inside the
    // pointer's 3.2 px width.
    const auto x = knobCentreX + distance * std::sin (angle);
    const auto y = knobCentreY - distance * std::cos (angle);
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
}

TEST (EditorPainting, KnobPointerAndValueArcAtBothEnds)
{
    OpenEditor open;

    // The framework's default rotary angles, clockwise from twelve o'clock.
    constexpr auto startAngle = juce::MathConstants<float>::pi * 1.2f;
    constexpr auto endAngle = juce::MathConstants<float>::pi * 2.8f;
    auto* frequency = open.processor.parameterState.getParameter (tessavore::parameters::frequency.id);

    for (const auto atEnd : { false, true })
    {
        frequency->setValueNotifyingHost (atEnd ? 1.0f : 0.0f);
        const auto image = render (open.editor);
        SCOPED_TRACE (testing::Message() << "position " << (atEnd ? 1 : 0));

        const auto pointerAngle = atEnd ? endAngle : startAngle;
        const auto otherEnd = atEnd ? startAngle : endAngle;
        EXPECT_TRUE (coloursMatch (pixelOnRay (image, pointerAngle, 58.0f), textPrimary, blendTolerance));
        EXPECT_TRUE (coloursMatch (pixelOnRay (image, otherEnd, 58.0f), knobBody, blendTolerance));

        // Twelve o'clock on the arc's radius: the 3.1 px value arc covers it only when the
        // knob is at its end; at the start only the 3.0 px track is there.
        const auto arcTop = image.getPixelAt ((int) knobCentreX, (int) knobCentreY - 67);
        EXPECT_TRUE (coloursMatch (arcTop, atEnd ? accent : knobTrack, blendTolerance));
    }
}

TEST (EditorPainting, KnobValueBoxIsAChipWithPrimaryText)
{
    OpenEditor open;
    const auto image = render (open.editor);
    const auto box = textBoxOf (*Inspector::knobs (open.editor)[0]);
    ASSERT_NE (box, nullptr);

    // The 98 x 24 chip sits centred under the knob: 30 px in from the knob's left edge.
    const auto chip = box->getBoundsInParent() + Inspector::knobs (open.editor)[0]->getPosition();
    EXPECT_EQ (chip, juce::Rectangle<int> (66, 294, 98, 24));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (chip.getX() + 4, chip.getCentreY()), juce::Colour (0xff1b1f26), 0));

    int lightPixels = 0;

    for (int y = chip.getY(); y < chip.getBottom(); ++y)
        for (int x = chip.getX(); x < chip.getRight(); ++x)
            if (coloursMatch (image.getPixelAt (x, y), textPrimary, 24))
                ++lightPixels;

    EXPECT_GT (lightPixels, 10);
}
} // namespace

namespace
{
using namespace tessavore::test;

juce::Image drawReadout (const juce::GlyphArrangement& laidOut, juce::Rectangle<int> area)
{
    auto glyphs = laidOut;
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), 0.0f, 0.0f, (float) area.getWidth(), (float) area.getHeight(), juce::Justification::centredRight);

    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    glyphs.draw (g);
    return image;
}

// The editor lays readouts out from glyphs shaped once per character rather than shaping
// every new text: drawn, each must be exactly what the shaper's own layout gives.
TEST (EditorPainting, ReadoutsLaidOutWithoutShapingMatchTheShapedText)
{
    OpenEditor open;
    const juce::Font font (juce::FontOptions (10.0f));
    const juce::Rectangle<int> area (580, 10);

    std::vector<float> values { 0.0f, -0.0f, -0.04f, 4.46f, -24.0f, -120.0f, 19.0f, 1.0e7f, -1.0e6f, 0.25f, -119.75f, 88.88f, -7.0f, 123456.7f };
    juce::Random random (11);

    for (int i = 0; i < 200; ++i)
        values.push_back ((random.nextFloat() - 0.7f) * 180.0f);

    for (const auto value : values)
    {
        const auto text = tessavore::editor::formatMeterValue (value);
        juce::GlyphArrangement laidOut;
        ASSERT_TRUE (Inspector::meterPanel (open.editor).layOutReadout (text, (float) area.getWidth(), laidOut)) << text;

        juce::GlyphArrangement shaped;
        shaped.addCurtailedLineOfText (font, text, 0.0f, 0.0f, (float) area.getWidth(), false);

        const auto ours = drawReadout (laidOut, area);
        const auto reference = drawReadout (shaped, area);
        int differing = 0;

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                differing += ours.getPixelAt (x, y) != reference.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0) << text;
        EXPECT_EQ (laidOut.getNumGlyphs(), text.removeCharacters (" ").length()) << text;
    }

    // Text a readout never holds, or too wide for its bar, is left to the shaper.
    juce::GlyphArrangement unused;
    EXPECT_FALSE (Inspector::meterPanel (open.editor).layOutReadout ("nan dB", 580.0f, unused));
    EXPECT_FALSE (Inspector::meterPanel (open.editor).layOutReadout ("-120.0 dB", 20.0f, unused));
}
} // namespace
