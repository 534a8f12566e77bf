#pragma once

#include "ReadoutGlyphAtlas.h"
#include "ReadoutLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessavore::editor
{
/** Tracks and fills are rounded rectangles with this corner size. */
inline constexpr float barCornerSize = 3.0f;

/** Puts together the image of a bar and the pixel column after it, with the software
    renderer's own arithmetic, from the static layers' pixels under it, its fill and its
    readout's glyphs: the same pixels as drawing the bar there. `bar` is the bar in logical
    pixels, `area` its image's place in the static layers' physical pixels, `pixelScale` the
    whole number of physical pixels per logical pixel. Only `columns` (counted in logical pixels
    from the bar's left edge) are put together again: a pixel depends on nothing beside it.

    Returns false where a glyph is not in the atlas or would reach past the image; the bar is
    then to be drawn directly. */
bool composeBar (juce::Image& image, const juce::Image& staticLayers, juce::Rectangle<int> bar, juce::Rectangle<int> area, int pixelScale, int fillWidth, const ReadoutLayout::PlacedGlyphs& glyphs, int numGlyphs, ReadoutGlyphAtlas& glyphAtlas, juce::Span<const juce::Range<int>> columns);
} // namespace tessavore::editor
