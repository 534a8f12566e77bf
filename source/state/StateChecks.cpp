/*
 * Takes a saved state apart in two stages and reports the first thing wrong as words that complete
 * a sentence about the state. One stage checks the binary header and bounds the text behind it;
 * the other runs checks on the raw text, parses it, then checks the root tag and the attributes of
 * the root's children. An empty refusal means a check passed, so callers test the refusal before
 * using the result. No state is shared between calls.
 */
#include "state/StateChecks.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace tessavore::state
{
namespace
{
// Decodes one character per pass and compares the code point with the range its length allows.
// Empty text passes.
bool isWellFormedUtf8 (juce::Span<const char> text) noexcept
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i]);

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The lead byte gives the number of continuation bytes; 0x80 to 0xc1 and anything above
        // 0xf4 can't start a character and give -1.
        const auto extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2
                                                          : lead >= 0xf0 && lead <= 0xf4   ? 3
                                                                                           : -1;

        // A sequence cut off by the end of the text fails here, which keeps the reads below in
        // bounds.
        if (extra < 0 || i + static_cast<size_t> (extra) >= text.size())
            return false;

        // The mask keeps the lead's payload bits: 0x1f, 0x0f or 0x07 for one, two or three extra
        // bytes. E2 82 AC starts as 2, becomes 0x82, then 0x20ac.
        auto codePoint = static_cast<juce::uint32> (lead & (0x3f >> extra));

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char> (text[i + static_cast<size_t> (k)]);

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        const juce::uint32 smallestOfLength[] { 0, 0x80, 0x800, 0x10000 };

        // Rejects overlong forms, such as E0 80 80 for zero, and the surrogates, which UTF-8 may
        // not encode.
        if (codePoint < smallestOfLength[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += static_cast<size_t> (extra) + 1;
    }

    return true;
}

bool holdsProcessingInstruction (juce::Span<const char> text) noexcept
{
    const std::string_view view (text.data(), text.size());
    // Only a declaration at the very first byte is skipped. If it is never closed, the search
    // starts at 0 and finds the declaration itself, so the text is refused.
    const auto declarationEnd = view.rfind ("<?xml", 0) == 0 ? view.find ("?>") : std::string_view::npos;
    const auto from = declarationEnd == std::string_view::npos ? 0 : declarationEnd + 2;
    return view.find ("<?", from) != std::string_view::npos;
}
} // namespace

int xmlNestingDepth (juce::Span<const char> text) noexcept
{
    // Counted from the tags alone: comments and other markup may skew the count, which only
    // matters for texts far from our own.
    int depth = 0, deepest = 0;

    // Writing the bound as i + 1 keeps text[i + 1] valid and avoids unsigned wrap-around on empty
    // text.
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] == '<')
        {
            const auto next = text[i + 1];

            if (next == '/')
                --depth;
            else if (next != '?' && next != '!')
                deepest = juce::jmax (deepest, ++depth);
        }
        else if (text[i] == '/' && text[i + 1] == '>')
        {
            // A self-closing tag was counted at its '<', so <a><b/></a> goes 1, 2, 1, 0 and
            // returns 2.
            --depth;
        }
    }

    return deepest;
}

Refusal checkNesting (juce::Span<const char> text)
{
    if (const auto depth = xmlNestingDepth (text); depth > maximumNesting)
        return "nests XML elements " + juce::String (depth) + " deep; a state has two levels";

    return {};
}

Refusal checkUtf8 (juce::Span<const char> text)
{
    if (! isWellFormedUtf8 (text))
        return juce::String ("holds text that is not valid UTF-8");

    return {};
}

Refusal checkNoProcessingInstruction (juce::Span<const char> text)
{
    if (holdsProcessingInstruction (text))
        return juce::String ("holds an XML processing instruction after its declaration");

    return {};
}

Refusal checkAttributesGivenOnce (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        for (int j = i + 1; j < element.getNumAttributes(); ++j)
            if (element.getAttributeName (i) == element.getAttributeName (j))
                return "gives the attribute \"" + element.getAttributeName (i) + "\" twice in one element";

    return {};
}
//==============================================================================
EnvelopeText readEnvelope (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= envelopeHeaderSize)
        return { {}, juce::String ("is too short to hold a state") };

    const auto* bytes = static_cast<const char*> (data);

    if (! std::equal (std::begin (envelopeMagic), std::end (envelopeMagic), bytes))
        return { {}, juce::String ("does not start with \"VC2!\"") };

    const auto lengthField = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));

    // Must come before the cast to size_t below, where a negative length would turn into a huge
    // one.
    if (lengthField <= 0)
        return { {}, "has a length field of " + juce::String (lengthField) + " bytes" };

    // A length field larger than the data is cut to what is there: 500 with 300 bytes left gives
    // 300.
    const auto available = juce::jmin (sizeInBytes - envelopeHeaderSize, static_cast<size_t> (lengthField));
    const auto* text = bytes + envelopeHeaderSize;
    // The text ends at the first zero byte, or at the limit if there is none.
    const auto* end = std::find (text, text + available, '\0');

    if (end == text)
        return { {}, juce::String ("holds an empty text") };

    return { { text, static_cast<size_t> (end - text) }, {} };
}

Document readDocument (juce::Span<const char> text, const juce::String& rootTag)
{
    // These run before the parser sees the text, and the first refusal ends the loop; fromUTF8
    // below relies on the UTF-8 check.
    for (const auto& check : { checkNesting, checkUtf8, checkNoProcessingInstruction })
        if (auto refusal = check (text))
            return { nullptr, std::move (refusal) };

    juce::XmlDocument document (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    auto root = document.getDocumentElement();

    if (root == nullptr)
        return { nullptr, "holds no readable XML (" + (document.getLastParseError().isNotEmpty() ? document.getLastParseError() : juce::String ("empty document")) + ")" };

    // The tag's case is ignored here, whereas attribute names are compared exactly.
    if (! root->getTagName().equalsIgnoreCase (rootTag))
        return { nullptr, "has the XML root <" + root->getTagName() + ">, not <" + rootTag + ">" };

    for (const auto* child : root->getChildIterator())
        if (auto refusal = checkAttributesGivenOnce (*child))
            return { nullptr, std::move (refusal) };

    return { std::move (root), {} };
}
} // namespace tessavore::state
