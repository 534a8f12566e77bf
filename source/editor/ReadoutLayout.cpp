#include "ReadoutLayout.h"

#include <algorithm>
#include <limits>

namespace tessavore::editor
{
juce::String formatMeterValue (float valueDb)
{
    return juce::String ((double) valueDb, 1) + " dB";
}

ReadoutLayout::ReadoutLayout (const juce::Font& fontToUse)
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

bool ReadoutLayout::layOut (const juce::String& text, float maxWidth, juce::GlyphArrangement& arrangement) const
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

bool ReadoutLayout::sameGlyphs (const juce::GlyphArrangement& a, const juce::GlyphArrangement& b)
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
} // namespace tessavore::editor
