#include "ReadoutLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessavore::editor
{
juce::String formatMeterValue (float valueDb)
{
    return juce::String ((double) valueDb, 1) + " dB";
}

bool writeReadout (const ReadoutValue& value, ReadoutText& text) noexcept
{
    const auto tenths = value.tenths;

    if (! (tenths >= 0.0 && tenths < 1.0e15) || ! juce::exactlyEqual (tenths, std::floor (tenths)))
        return false;

    // Least significant first: the tenths, then at least one digit before the point.
    std::array<char, 16> digits {};
    auto remaining = (juce::uint64) tenths;
    size_t numDigits = 0;

    do
    {
        digits[numDigits++] = (char) ('0' + remaining % 10);
        remaining /= 10;
    } while (remaining > 0 || numDigits < 2);

    int length = 0;
    const auto append = [&text, &length] (char character)
    { text.characters[(size_t) length++] = character; };

    if (value.negative)
        append ('-');

    for (auto i = numDigits; --i > 0;)
        append (digits[i]);

    append ('.');
    append (digits[0]);

    for (const auto character : { ' ', 'd', 'B' })
        append (character);

    text.length = length;
    return true;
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

            const auto bounds = atOrigin.getBounds();
            verticalExtents[character] = { bounds.getY(), bounds.getHeight() };

            juce::Path outline;
            atOrigin.createPath (outline);
            const auto outlineBounds = outline.getBounds();
            inkExtents[character] = { outlineBounds.getX() - atOrigin.getLeft(), outlineBounds.getRight() - atOrigin.getLeft() };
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

int ReadoutLayout::place (const ReadoutText& text, juce::Rectangle<int> area, PlacedGlyphs& placed) const noexcept
{
    if (! usable)
        return -1;

    // As layOut: each visible glyph moved from the origin by the advances before it.
    auto x = 0.0f;
    int numPlaced = 0;
    juce::Rectangle<float> boundingBox;

    for (int i = 0; i < text.length; ++i)
    {
        const auto character = (size_t) (unsigned char) text.characters[(size_t) i];

        if (character >= glyphs.size() || ! glyphs[character].has_value())
            return -1;

        const auto& glyph = *glyphs[character];
        const auto advance = glyph.getRight() - glyph.getLeft();

        if (! glyph.isWhitespace())
        {
            const juce::Point<float> anchor { glyph.getLeft() + x, glyph.getBaselineY() + 0.0f };
            placed[(size_t) numPlaced++] = { &glyph, anchor };

            // What justifyGlyphs measures: the union of the glyphs' bounds, in order.
            const auto& extent = verticalExtents[character];
            boundingBox = boundingBox.getUnion ({ anchor.x, extent.top, glyph.getRight() - glyph.getLeft(), extent.height });
        }

        x += advance;
    }

    if (! (x <= (float) area.getWidth()))
        return -1;

    if (numPlaced == 0)
        return 0;

    // As justifyGlyphs, centred-right within the area's size from (0, 0).
    auto deltaX = 0.0f;
    auto deltaY = 0.0f;
    deltaX += (float) area.getWidth() - boundingBox.getRight();
    deltaY += ((float) area.getHeight() - boundingBox.getHeight()) * 0.5f - boundingBox.getY();
    const auto moved = ! juce::approximatelyEqual (deltaX, 0.0f) || ! juce::approximatelyEqual (deltaY, 0.0f);

    // As drawing the arrangement translated to the area: each glyph's position followed by
    // that translation.
    const auto toArea = juce::AffineTransform::translation ((float) area.getX(), (float) area.getY());

    for (int i = 0; i < numPlaced; ++i)
    {
        auto& position = placed[(size_t) i].position;

        if (moved)
            position = { position.x + deltaX, position.y + deltaY };

        const auto transform = juce::AffineTransform::translation (position).followedBy (toArea);
        position = { transform.getTranslationX(), transform.getTranslationY() };
    }

    return numPlaced;
}

juce::Range<float> ReadoutLayout::inkAcross (const PlacedGlyphs& placed, int numPlaced) const noexcept
{
    juce::Range<float> ink;

    for (int i = 0; i < numPlaced; ++i)
    {
        const auto& glyph = placed[(size_t) i];
        const auto glyphInk = inkExtents[(size_t) glyph.glyph->getCharacter()] + glyph.position.x;

        if (! glyphInk.isEmpty())
            ink = ink.isEmpty() ? glyphInk : ink.getUnionWith (glyphInk);
    }

    return ink;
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
