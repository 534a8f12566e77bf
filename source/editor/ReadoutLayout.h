#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <optional>

namespace tessavore::editor
{
/** The readout drawn on a meter bar: the value with one decimal place, then " dB". */
juce::String formatMeterValue (float valueDb);

/** All that a readout's text is made of: the sign, and the magnitude in whole tenths as the
    one-decimal text rounds it. Two values with equal ReadoutValues have the same readout, so
    comparing readouts needs no text at all. */
struct ReadoutValue
{
    bool negative = false;
    double tenths = 0.0;

    bool operator== (const ReadoutValue& other) const noexcept { return negative == other.negative && juce::exactlyEqual (tenths, other.tenths); }
    bool operator!= (const ReadoutValue& other) const noexcept { return ! operator== (other); }
};

inline ReadoutValue readoutValueOf (float valueDb) noexcept
{
    // A float times ten is exact in double, and the one-decimal text rounds that exact value
    // to the nearest whole number of tenths, halves to even, as nearbyint does; the sign is
    // written for every negative value, -0.0 included.
    return { std::signbit (valueDb), std::nearbyint (std::abs ((double) valueDb) * 10.0) };
}

/** A readout's characters in a fixed buffer, for drawing without building a string. */
struct ReadoutText
{
    std::array<char, 24> characters {};
    int length = 0;
};

/** The characters formatMeterValue writes for the value. False, with nothing written, for a
    magnitude too large to write here (a thousand million million tenths or more) or one that
    is not a finite number. */
bool writeReadout (const ReadoutValue& value, ReadoutText& text) noexcept;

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

    /** One visible glyph of a placed readout: the glyph as laid out at the origin, and where
        drawing puts its anchor. */
    struct PlacedGlyph
    {
        const juce::PositionedGlyph* glyph = nullptr;
        juce::Point<float> position;
    };

    static constexpr int maxPlacedGlyphs = std::tuple_size_v<decltype (ReadoutText::characters)>;
    using PlacedGlyphs = std::array<PlacedGlyph, maxPlacedGlyphs>;

    /** Where the text's visible glyphs land, in the drawing's own coordinates, when its
        layout is justified centred-right in the area and drawn translated to the area's
        position: the same arithmetic, step by step, as layOut, GlyphArrangement's
        justifyGlyphs and its draw, without building an arrangement. Returns the number of
        glyphs, or -1 where layOut would return false. */
    int place (const ReadoutText& text, juce::Rectangle<int> area, PlacedGlyphs& placed) const noexcept;

    /** How far across the outlines of placed glyphs reach, in the same coordinates. */
    juce::Range<float> inkAcross (const PlacedGlyphs& placed, int numPlaced) const noexcept;

private:
    static bool sameGlyphs (const juce::GlyphArrangement& a, const juce::GlyphArrangement& b);

    std::array<std::optional<juce::PositionedGlyph>, 128> glyphs;

    // Each glyph's top and height as its bounds give them; finding them asks the typeface for
    // its metrics, so they are found once.
    struct VerticalExtent
    {
        float top = 0.0f, height = 0.0f;
    };

    std::array<VerticalExtent, 128> verticalExtents {};

    // How far across each glyph's outline reaches from the glyph's anchor.
    std::array<juce::Range<float>, 128> inkExtents {};

    bool usable = false;
};
} // namespace tessavore::editor
