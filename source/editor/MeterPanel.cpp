#include "MeterPanel.h"

#include "BarCompositor.h"
#include "Palette.h"

#include <cmath>
#include <optional>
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
const auto readoutColour = textSecondary.withAlpha ((juce::uint8) 0xe6);

// The readout stands right-aligned 6 px inside the bar's end.
juce::Rectangle<int> readoutArea (juce::Rectangle<int> bar) { return bar.reduced (6, 0); }

// The pixels a bar's rounded corner takes at each end.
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
    rowImageShows.fill ({});
    rowsDrawnFromImages = false;
    paintedAtThisSize = false;
}

//==============================================================================
void MeterPanel::paint (juce::Graphics& g)
{
    // The first paint after a resize draws directly: while the host drags the window's size,
    // every paint is such a paint, and building the image as well would only slow it down.
    const auto firstPaintAtThisSize = ! std::exchange (paintedAtThisSize, true);

    if (cacheStaticLayers && ! firstPaintAtThisSize)
    {
        paintFromCache (g);
    }
    else
    {
        paintStaticLayers (g);
        paintMeters (g);
    }
}

void MeterPanel::paintFromCache (juce::Graphics& g)
{
    // One image pixel per physical pixel: at the display's scale the copy back is a straight
    // blit, and the pixels are those the direct drawing would have made. The layers are
    // opaque, so the images hold no alpha, and their copies set pixels instead of blending.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (staticLayers.isNull() || ! juce::exactlyEqual (scale, staticLayersScale))
    {
        const auto imageArea = (owner.getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
        staticLayers = juce::Image (juce::Image::RGB, imageArea.getWidth(), imageArea.getHeight(), false, juce::SoftwareImageType());
        staticLayersScale = scale;

        juce::Graphics cacheGraphics (staticLayers);
        cacheGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintStaticLayers (cacheGraphics);

        for (size_t row = 0; row < meterBarBounds.size(); ++row)
            paintTrack (cacheGraphics, row);

        rowImageShows.fill ({});
        readoutGlyphs.reset (scale, readoutColour);
    }

    // Everything around the bars comes from the image as it is. The renderer copies an image
    // over the bounding box of the whole clip, so each bar is drawn alone.
    {
        const juce::Graphics::ScopedSaveState beforeBarExclusions (g);

        for (const auto& bar : meterBarBounds)
            g.excludeClipRegion (withMargin (bar));

        if (! g.isClipEmpty())
            drawStaticLayersOver (g, g.getClipBounds());
    }

    // At a whole number of physical pixels per logical pixel, the bars' edges lie on whole
    // physical pixels and a bar's own image covers exactly the pixels the bar's repaint does.
    const auto wholePixelScale = juce::roundToInt (scale);
    const auto rowsComposable = wholePixelScale >= 1 && juce::exactlyEqual (scale, (float) wholePixelScale);
    rowsDrawnFromImages = rowsComposable;

    for (size_t row = 0; row < meterBarBounds.size(); ++row)
    {
        const auto area = withMargin (meterBarBounds[row]);

        if (meterBarBounds[row].isEmpty() || ! g.clipRegionIntersects (area))
            continue;

        const juce::Graphics::ScopedSaveState beforeBarClip (g);
        g.reduceClipRegion (area);

        if (rowsComposable && composeRow (row, wholePixelScale))
        {
            // The renderer clips an image's copy against the clip piece by piece, so only the
            // part of the image under the repainted part of the bar is handed over.
            const auto repainted = g.getClipBounds();
            const juce::Rectangle part { (repainted.getX() - area.getX()) * wholePixelScale, 0, repainted.getWidth() * wholePixelScale, rowImages[row].getHeight() };
            g.drawImageTransformed (rowImages[row].getClippedImage (part),
                                    juce::AffineTransform::translation ((float) (area.getX() * wholePixelScale + part.getX()), (float) (area.getY() * wholePixelScale)).scaled (1.0f / scale));
        }
        else
        {
            // Drawn directly, a bar is exact only where the clip takes it whole, so until the
            // next paint draws every bar from its image, ticks repaint whole bars.
            rowsDrawnFromImages = false;
            drawStaticLayersOver (g, area);
            paintMeter (g, row, false);
        }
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

bool MeterPanel::composeRow (size_t row, int pixelScale)
{
    const auto appearance = appearanceOf (row);
    auto& image = rowImages[row];
    const auto imageIsCurrent = image.isValid() && rowImageShows[row].fillWidth >= 0;

    if (imageIsCurrent && appearance == rowImageShows[row])
        return true;

    const auto& bar = meterBarBounds[row];
    const auto logicalArea = withMargin (bar);
    const juce::Rectangle area { logicalArea.getX() * pixelScale, logicalArea.getY() * pixelScale, logicalArea.getWidth() * pixelScale, logicalArea.getHeight() * pixelScale };

    ReadoutText text;
    ReadoutLayout::PlacedGlyphs glyphs;
    const auto numGlyphs = writeReadout (appearance.readout, text) ? readoutLayout.place (text, readoutArea (bar), glyphs) : -1;

    if (numGlyphs < 0 || ! staticLayers.getBounds().contains (area))
        return false;

    // Only the columns whose pixels the change can reach are put together again; a pixel of
    // the image depends on nothing beside it.
    const auto columns = imageIsCurrent ? changedColumns (row, rowImageShows[row], appearance) : ColumnSpans { { juce::Range { 0, logicalArea.getWidth() } }, 1 };

    if (image.getBounds() != area.withZeroOrigin())
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());

    // From here on the image is neither what it showed nor, until the end, what it shows.
    rowImageShows[row] = {};

    if (! composeBar (image, staticLayers, bar, area, pixelScale, appearance.fillWidth, glyphs, numGlyphs, readoutGlyphs, { columns.spans.data(), static_cast<size_t> (columns.count) }))
        return false;

    rowImageShows[row] = appearance;
    return true;
}

void MeterPanel::paintMeters (juce::Graphics& g) const
{
    for (size_t row = 0; row < metersByRow.size(); ++row)
        paintMeter (g, row, true);
}

void MeterPanel::paintTrack (juce::Graphics& g, size_t row) const
{
    const auto& bar = meterBarBounds[row];

    if (bar.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState beforeBarClip (g);
    g.reduceClipRegion (withMargin (bar));
    g.setColour (barTrack);
    g.fillRoundedRectangle (bar.toFloat(), barCornerSize);
}

void MeterPanel::paintMeter (juce::Graphics& g, size_t row, bool withTrack) const
{
    const auto& bar = meterBarBounds[row];

    // A tick repaints single rows; the others would be drawn only to be clipped away.
    if (bar.isEmpty() || ! g.clipRegionIntersects (bar))
        return;

    // Track, fill and readout all lie within the bar. Clipped to it and its margin, the
    // renderer works over the bar alone instead of over everything the repaint covers.
    const juce::Graphics::ScopedSaveState beforeBarClip (g);
    g.reduceClipRegion (withMargin (bar));
    g.setFont (meterReadoutFont);

    if (withTrack)
    {
        g.setColour (barTrack);
        g.fillRoundedRectangle (bar.toFloat(), barCornerSize);
    }

    const auto fillWidth = fillWidthOf (row);

    if (fillWidth > 0)
    {
        g.setColour (accent);
        g.fillRoundedRectangle (bar.withWidth (fillWidth).toFloat(), barCornerSize);
    }

    g.setColour (readoutColour);

    // The readout is placed exactly as drawText places it: one line curtailed to the
    // area's width, then justified within the area.
    const auto text = formatMeterValue (displayedMeters.*(metersByRow[row].value));
    const auto textArea = readoutArea (bar);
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
    return { fillWidthOf (row), readoutValueOf (displayedMeters.*(metersByRow[row].value)) };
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
            // Drawn directly, a bar comes out exact only where the clip takes it whole: the
            // renderer shaves the last column inside a clip's right edge off a shape that
            // crosses it. So only rows drawn from their images repaint a part of themselves.
            // Among those, a row is drawn directly only for a readout that cannot be placed,
            // and changedColumns gives such a change the whole bar.
            const auto& bar = meterBarBounds[row];
            const auto columns = rowsDrawnFromImages && cacheStaticLayers ? changedColumns (row, shownMeters[row], appearance)
                                                                          : ColumnSpans { { juce::Range { 0, bar.getWidth() + 1 } }, 1 };
            shownMeters[row] = appearance;

            for (int span = 0; span < columns.count; ++span)
            {
                const auto& changed = columns.spans[(size_t) span];
                owner.repaint (bar.getX() + changed.getStart(), bar.getY(), changed.getLength(), bar.getHeight());
            }
        }
    }
}

std::optional<juce::Range<int>> MeterPanel::readoutColumns (size_t row, const MeterAppearance& appearance) const noexcept
{
    const auto& bar = meterBarBounds[row];
    ReadoutText text;
    ReadoutLayout::PlacedGlyphs glyphs;
    const auto numGlyphs = writeReadout (appearance.readout, text) ? readoutLayout.place (text, readoutArea (bar), glyphs) : -1;

    if (numGlyphs < 0)
        return {};

    const auto ink = readoutLayout.inkAcross (glyphs, numGlyphs);

    if (ink.isEmpty())
        return juce::Range<int>();

    // With a column to spare on either side: the outlines drawn are made at the display's
    // size, and may reach a hair further than those measured here.
    return juce::Range { (int) std::floor (ink.getStart()) - 1 - bar.getX(), (int) std::ceil (ink.getEnd()) + 1 - bar.getX() };
}

MeterPanel::ColumnSpans MeterPanel::changedColumns (size_t row, const MeterAppearance& before, const MeterAppearance& now) const noexcept
{
    const auto width = meterBarBounds[row].getWidth();
    const juce::Range wholeBar { 0, width + 1 };
    const auto readoutNow = readoutColumns (row, now);

    // A readout the shaper lays out may stand anywhere on the bar, and is drawn directly.
    if (before.fillWidth < 0 || now.fillWidth < 0 || ! readoutNow.has_value())
        return { { wholeBar }, 1 };

    // Where the fill's end is rounded. A fill narrower than two corners is rounded all along.
    const auto roundedEndOf = [] (int fillWidth) -> juce::Range<int>
    {
        if (fillWidth <= 0)
            return {};

        return { fillWidth >= 2 * meterCornerPixels ? fillWidth - meterCornerPixels : 0, fillWidth };
    };

    ColumnSpans changed;

    if (before.fillWidth != now.fillWidth)
        changed.spans[(size_t) changed.count++] = roundedEndOf (juce::jmin (before.fillWidth, now.fillWidth)).getUnionWith (roundedEndOf (juce::jmax (before.fillWidth, now.fillWidth)));

    if (before.readout != now.readout)
    {
        const auto readoutBefore = readoutColumns (row, before);

        if (! readoutBefore.has_value())
            return { { wholeBar }, 1 };

        if (readoutBefore->isEmpty() || readoutNow->isEmpty())
            changed.spans[(size_t) changed.count++] = readoutBefore->isEmpty() ? *readoutNow : *readoutBefore;
        else
            changed.spans[(size_t) changed.count++] = readoutBefore->getUnionWith (*readoutNow);
    }

    for (int span = 0; span < changed.count; ++span)
        changed.spans[(size_t) span] = changed.spans[(size_t) span].getIntersectionWith (wholeBar);

    if (changed.count == 2 && changed.spans[0].getEnd() >= changed.spans[1].getStart() && changed.spans[1].getEnd() >= changed.spans[0].getStart())
        changed = { { changed.spans[0].getUnionWith (changed.spans[1]) }, 1 };

    return changed;
}
} // namespace tessavore::editor
