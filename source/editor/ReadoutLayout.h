#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>

namespace tessavore::editor
{
/** The readout drawn on a meter bar: the value with one decimal place, then " dB". */
juce::String formatMeterValue (float valueDb);

/** Lays out meter readouts from their characters' glyphs, shaped once.

    A readout is a new text on almost every tick, and shaping a text costs far more than
    drawing it. Readouts use a dozen characters, which fonts set side by side, without kerning
    or ligatures, in the few orders that readouts put them in; so the characters are shaped
    once, and a readout's glyphs follow one another by their advances. Construction checks
    this against the shaper itself on texts holding every pair of characters that a readout
    can hold; if the font does anything else with them, nothing is laid out here and readouts
    go through the shaper as any text does. */
class ReadoutLayout
{
public:
    explicit ReadoutLayout (const juce::Font& fontToUse);

    /** The text's visible glyphs at baseline 0 from x = 0, as a line of text no wider than
        maxWidth would be shaped; false when this layout cannot say. */
    bool layOut (const juce::String& text, float maxWidth, juce::GlyphArrangement& arrangement) const;

private:
    static bool sameGlyphs (const juce::GlyphArrangement& a, const juce::GlyphArrangement& b);

    std::array<std::optional<juce::PositionedGlyph>, 128> glyphs;
    bool usable = false;
};
} // namespace tessavore::editor
