#include "MeterPanel.h"

#include "Palette.h"

#include <cmath>
#include <utility>

namespace tessavore::editor
{
namespace
{
using namespace palette;
using engine::metersByRow;

// Per tick, not per second: rises show within a few frames, falls linger long enough to read.
constexpr float risingFactor = 0.42f;
constexpr float fallingFactor = 0.16f;

// Rows: 20 px high, one every 24 px.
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
MeterPanel::MeterPanel (juce::Component& ownerToDrawOn, std::function<void (juce::Graphics&)> paintOwnersStaticLayers)
    : owner (ownerToDrawOn),
      paintStaticLayers (std::move (paintOwnersStaticLayers)),
      readoutLayout (juce::Font (meterReadoutFont))
{
    for (size_t row = 0; row < meterLabels.size(); ++row)
    {
        auto& caption = meterLabels[row];
        caption.setText (metersByRow[row].caption, juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centredLeft);
        caption.setColour (juce::Label::textColourId, textSecondary);
        caption.setFont (juce::FontOptions (11.0f));
        owner.addAndMakeVisible (caption);
    }
}

//==============================================================================
void MeterPanel::layOut (juce::Rectangle<int> rowsArea)
{
    // The rows area is 202 px high at every size, but nine rows at a 24 px pitch need 212:
    // taking rows off the top of it would leave the ninth ("Sat Drive") 10 px high and its bar
    // with no height at all, so that meter would never show. Instead every row keeps the same
    // pitch and height, and the ninth extends 10 px into the panel's bottom padding; its bar
    // still ends 5 px above the panel's bottom edge. Rows 0 to 7 land exactly where taking
    // them off the top would put them.
    for (size_t row = 0; row < meterLabels.size(); ++row)
    {
        auto rowArea = rowsArea.withY (rowsArea.getY() + (int) row * meterRowPitch).withHeight (meterRowHeight);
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
void MeterPanel::paint (juce::Graphics& g)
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

void MeterPanel::drawStaticLayersFromCache (juce::Graphics& g)
{
    // One image pixel per physical pixel: at the display's scale the copy back is a straight
    // blit, and the pixels are those the direct drawing would have made.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (staticLayers.isNull() || ! juce::exactlyEqual (scale, staticLayersScale))
    {
        const auto imageArea = (owner.getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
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

void MeterPanel::drawStaticLayersOver (juce::Graphics& g, juce::Rectangle<int> area) const
{
    // The renderer prepares an image's copy over the whole image before clipping it, so only
    // the part under the area is handed over, placed on the same physical pixels.
    const auto physicalArea = (area.toFloat() * staticLayersScale).getSmallestIntegerContainer().getIntersection (staticLayers.getBounds());

    if (physicalArea.isEmpty())
        return;

    g.drawImageTransformed (staticLayers.getClippedImage (physicalArea),
                            juce::AffineTransform::translation (physicalArea.getPosition().toFloat()).scaled (1.0f / staticLayersScale));
}

void MeterPanel::paintMeters (juce::Graphics& g) const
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

bool MeterPanel::layOutReadout (const juce::String& text, float maxWidth, juce::GlyphArrangement& glyphs) const
{
    return readoutLayout.layOut (text, maxWidth, glyphs);
}

//==============================================================================
int MeterPanel::fillWidthOf (size_t row) const noexcept
{
    const auto& scale = metersByRow[row];
    const auto fraction = juce::jlimit (0.0f, 1.0f, (displayedMeters.*(scale.value) - scale.emptyAtDb) / scale.spanDb);

    // roundToInt rounds halves to even, so a fill never grows by a stray half pixel.
    return juce::roundToInt (fraction * (float) meterBarBounds[row].getWidth());
}

MeterPanel::MeterAppearance MeterPanel::appearanceOf (size_t row) const noexcept
{
    // A float times ten is exact in double, and the one-decimal text rounds that exact value
    // to the nearest whole number of tenths, halves to even, as nearbyint does; the sign is
    // written for every negative value, -0.0 included.
    const auto value = displayedMeters.*(metersByRow[row].value);
    return { fillWidthOf (row), std::signbit (value), std::nearbyint (std::abs ((double) value) * 10.0) };
}

void MeterPanel::tick (const engine::AnalysisMeters& published)
{
    for (const auto& row : metersByRow)
    {
        auto& displayed = displayedMeters.*(row.value);
        const auto target = published.*(row.value);
        const auto factor = displayed < target ? risingFactor : fallingFactor;
        displayed = displayed + (target - displayed) * factor;
    }

    repaintChangedMeters();
}

void MeterPanel::setDisplayedMeters (const engine::AnalysisMeters& meters)
{
    displayedMeters = meters;
    repaintChangedMeters();
}

void MeterPanel::repaintChangedMeters()
{
    for (size_t row = 0; row < shownMeters.size(); ++row)
    {
        const auto appearance = appearanceOf (row);

        if (appearance != shownMeters[row])
        {
            shownMeters[row] = appearance;
            owner.repaint (withMargin (meterBarBounds[row]));
        }
    }
}
} // namespace tessavore::editor
