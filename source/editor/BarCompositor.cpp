#include "BarCompositor.h"

#include "Palette.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace tessavore::editor
{
namespace
{
/** Fills an edge table into an opaque image's pixels with one colour, as the software
    renderer fills a shape: a pixel's coverage scales the colour's opacity, for a single pixel
    in the blend and for a run of pixels beforehand, and a run the colour covers opaquely is
    set. The table's coordinates are those of the image's top-left pixel plus origin; only
    the columns within the window are touched. */
class ColourFill
{
public:
    ColourFill (const juce::Image::BitmapData& pixelsToFill, juce::Point<int> originOfPixels, juce::Range<int> columnsToFill, juce::Colour colourToFill)
        : pixels (pixelsToFill), origin (originOfPixels), window (columnsToFill), colour (colourToFill.getPixelARGB())
    {
    }

    void setEdgeTableYPos (int y) noexcept { line = reinterpret_cast<juce::PixelRGB*> (pixels.getLinePointer (y - origin.y)); }

    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept
    {
        if (window.contains (x))
            pixel (x).blend (colour, (juce::uint32) alphaLevel);
    }

    void handleEdgeTablePixelFull (int x) const noexcept
    {
        if (window.contains (x))
            pixel (x).blend (colour);
    }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        auto levelled = colour;
        levelled.multiplyAlpha (alphaLevel);
        fillRun (x, width, levelled);
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { fillRun (x, width, colour); }

private:
    juce::PixelRGB& pixel (int x) const noexcept { return line[x - origin.x]; }

    void fillRun (int x, int width, juce::PixelARGB runColour) const noexcept
    {
        const auto columns = window.getIntersectionWith ({ x, x + width });

        if (columns.isEmpty())
            return;

        auto* run = &pixel (columns.getStart());

        if (runColour.getAlpha() >= 0xff)
            for (int i = 0; i < columns.getLength(); ++i)
                run[i].set (runColour);
        else
            for (int i = 0; i < columns.getLength(); ++i)
                run[i].blend (runColour);
    }

    const juce::Image::BitmapData& pixels;
    const juce::Point<int> origin;
    const juce::Range<int> window;
    const juce::PixelARGB colour;
    juce::PixelRGB* line = nullptr;
};
} // namespace

bool composeBar (juce::Image& image, const juce::Image& staticLayers, juce::Rectangle<int> bar, juce::Rectangle<int> area, int pixelScale, int fillWidth, const ReadoutLayout::PlacedGlyphs& glyphs, int numGlyphs, ReadoutGlyphAtlas& glyphAtlas, juce::Span<const juce::Range<int>> columns)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData under (staticLayers, area.getX(), area.getY(), area.getWidth(), area.getHeight());

    // The fill, from the edge table the renderer makes for it when the bar is drawn: the same
    // path, the same transform and the same bounds, those of the bar's clip.
    std::optional<juce::EdgeTable> fillTable;
    const auto fillReachesColumns = std::any_of (columns.begin(), columns.end(), [&] (const auto& span)
                                                 { return span.getStart() < fillWidth; });

    if (fillWidth > 0 && fillReachesColumns)
    {
        juce::Path fill;
        fill.addRoundedRectangle (bar.withWidth (fillWidth).toFloat(), barCornerSize);
        fillTable.emplace (area, fill, ReadoutGlyphAtlas::deviceTransform ((float) pixelScale));
    }

    // The readout's glyphs in the order they are drawn, at the physical positions the renderer
    // maps them to. A glyph reaching past the image would be clipped when drawn.
    std::array<const ReadoutGlyphAtlas::Sprite*, ReadoutLayout::maxPlacedGlyphs> sprites {};
    std::array<juce::Point<int>, ReadoutLayout::maxPlacedGlyphs> spriteOrigins {};
    const auto device = ReadoutGlyphAtlas::deviceTransform ((float) pixelScale);

    for (size_t i = 0; i < (size_t) numGlyphs; ++i)
    {
        sprites[i] = glyphAtlas.find (*glyphs[i].glyph, glyphs[i].position.transformedBy (device), spriteOrigins[i]);

        if (sprites[i] == nullptr || ! image.getBounds().contains (sprites[i]->covered.withPosition (spriteOrigins[i] - area.getPosition())))
            return false;
    }

    for (const auto& changed : columns)
    {
        const juce::Range window { changed.getStart() * pixelScale, changed.getEnd() * pixelScale };

        for (int y = 0; y < area.getHeight(); ++y)
            std::memcpy (pixels.getPixelPointer (window.getStart(), y), under.getPixelPointer (window.getStart(), y), (size_t) (window.getLength() * pixels.pixelStride));

        if (fillTable.has_value())
        {
            ColourFill filler (pixels, area.getPosition(), window + area.getX(), palette::accent);
            fillTable->iterate (filler);
        }

        for (size_t i = 0; i < (size_t) numGlyphs; ++i)
        {
            const auto& sprite = *sprites[i];
            const auto target = sprite.covered.withPosition (spriteOrigins[i] - area.getPosition());
            const auto within = target.getHorizontalRange().getIntersectionWith (window);

            if (within.isEmpty())
                continue;

            const juce::Image::BitmapData glyphPixels (const_cast<juce::Image&> (sprite.image), juce::Image::BitmapData::readOnly);
            const auto sourceX = sprite.covered.getX() + within.getStart() - target.getX();

            for (int y = 0; y < target.getHeight(); ++y)
            {
                const auto* source = reinterpret_cast<const juce::PixelARGB*> (glyphPixels.getPixelPointer (sourceX, sprite.covered.getY() + y));
                auto* destination = reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (within.getStart(), target.getY() + y));

                for (int x = 0; x < within.getLength(); ++x)
                    destination[x].blend (source[x]);
            }
        }
    }

    return true;
}
} // namespace tessavore::editor
