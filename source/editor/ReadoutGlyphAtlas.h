#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace tessavore::editor
{
/** Readout glyphs rendered at one display scale, to be blended into images of our own.

    The software renderer draws a glyph from an edge table made once for its glyph and size,
    moved to the glyph's place: down by whole pixels, across by whole 256ths of a pixel. So a
    glyph's pixels depend on where it is drawn only through the step within the pixel that it
    starts at, and the atlas renders each glyph once for each step it is asked for, over
    transparent pixels, in the readout's colour. Blending such an image over the pixels under
    the glyph gives exactly what drawing the glyph there gives: the renderer blends a colour
    at a coverage onto a pixel in one step, the same whether the pixel is transparent (making
    the image's pixel) or the one finally shown. */
class ReadoutGlyphAtlas
{
public:
    /** Forgets every rendered glyph; from now on glyphs are rendered at this many physical
        pixels per logical pixel, in this colour. */
    void reset (float pixelScale, juce::Colour colour);

    /** A rendered glyph: its image, and the part of it the glyph covers. */
    struct Sprite
    {
        juce::Image image;
        juce::Rectangle<int> covered;
        juce::Point<int> anchorPixel; // the whole pixel of the image the glyph was drawn from
        bool rendered = false;
        bool usable = false;
    };

    /** The glyph (as laid out at the origin) as the renderer draws it with its anchor at this
        position in physical pixels, and where the sprite's top-left pixel lands; null where
        that position is not one the atlas can reproduce. */
    const Sprite* find (const juce::PositionedGlyph& glyph, juce::Point<float> physicalPosition, juce::Point<int>& topLeft);

    /** The transform from logical to physical pixels that the renderer applies at this scale,
        to a glyph's position and to a path's points alike, with the window's origin at the
        image's. */
    static juce::AffineTransform deviceTransform (float pixelScale);

private:
    void render (const juce::PositionedGlyph& glyph, int step, Sprite& sprite) const;

    float scale = 1.0f;
    juce::Colour textColour;

    // By character, then by step within the pixel; a character's steps are made on first use.
    std::array<std::vector<Sprite>, 128> sprites;
};
} // namespace tessavore::editor
