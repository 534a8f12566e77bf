// The saved-state format read on its own, as the processor and the renderer both read it: a
// table of blobs, each with its verdict and, for a refusal, the words of its reason.

#include "StateBlob.h"

#include <state/StateChecks.h>

#include <gtest/gtest.h>

namespace
{
using namespace tessavore::state;

const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?> )";
const std::string document = declaration + R"(<Parameters><PARAM id="frequency" value="3000.0"/></Parameters>)";

// Opens and closes the same number of elements, so nested (2) is <a><a></a></a>. The text is
// balanced, which leaves its depth as the one thing to refuse.
std::string nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text;
}

struct Case
{
    const char* what;
    juce::MemoryBlock blob;
    const char* refusal; // words of the reason; null when the blob is accepted
};

TEST (StateFormat, EachBlobGetsItsVerdict)
{
    // The literal spells seven bytes and its own terminator is the eighth. Magic and length field
    // are in order, so the size is what must be refused: an envelope needs at least nine bytes.
    juce::MemoryBlock shortBlob ("VC2!\x05\0\0", 8);
    auto wrongMagic = stateBlob (document);
    // Changes the last byte of the magic and leaves the length and the text intact, so no other
    // check can be the cause.
    static_cast<char*> (wrongMagic.getData())[3] = '?';

    // The second argument of stateBlob replaces the true length in the header, and the field is
    // read as signed, so 0x80000000 becomes -2147483648. The row with an empty text passes an
    // explicit size of 14, one zero byte and 13 characters, because a plain literal would end at
    // that zero.
    const Case cases[] {
        { "a state as the processor writes it", stateBlob (document), nullptr },
        { "eight bytes", shortBlob, "too short" },
        { "another magic", wrongMagic, "VC2!" },
        { "a length field of 0", stateBlob (document, 0u), "length field of 0" },
        { "a length field read as negative", stateBlob (document, 0x80000000u), "length field of -2147483648" },
        { "a length field beyond the data, the document whole", stateBlob (document, 5000u, false), nullptr },
        { "an empty text", stateBlob (std::string ("\0<Parameters/>", 14)), "empty" },
        // Only the text up to its first zero byte counts, for every check alike.
        { "anything after a zero byte", stateBlob (document + '\0' + nested (100) + "\xff\xfe<?pi?>"), nullptr },
        { "nested deeper than a state", stateBlob (declaration + "<Parameters>" + nested (40) + "</Parameters>"), "nests XML elements" },
        { "damaged UTF-8", stateBlob (declaration + "<Parameters><PARAM id=\"q\xc3\" value=\"1\"/></Parameters>"), "UTF-8" },
        { "a processing instruction", stateBlob (declaration + "<Parameters><?x y?></Parameters>"), "processing instruction" },
        { "malformed XML", stateBlob (declaration + "<Parameters><PARAM id=\"q\" value=\"1\"></Parameters>"), "no readable XML" },
        { "a root tag in other letter case", stateBlob (declaration + "<parameters/>"), nullptr },
        { "another root tag", stateBlob (declaration + "<Settings/>"), "<Settings>, not <Parameters>" },
        { "an attribute given twice", stateBlob (declaration + R"(<Parameters><PARAM id="q" value="1" value="2"/></Parameters>)"), "\"value\" twice" },
    };

    for (const auto& c : cases)
    {
        // Reading takes two steps, and the first refusal wins: the envelope yields the text, and
        // the document is parsed only if the envelope was accepted. Otherwise root stays null,
        // which the checks below rely on.
        const auto envelope = readEnvelope (c.blob.getData(), c.blob.getSize());
        auto refusal = envelope.refusal;
        std::unique_ptr<juce::XmlElement> root;

        if (! refusal)
        {
            auto read = readDocument (envelope.text, "Parameters");
            refusal = std::move (read.refusal);
            root = std::move (read.root);
        }

        if (c.refusal == nullptr)
        {
            EXPECT_FALSE (refusal.has_value()) << c.what << ": refused, " << refusal.value_or ("").toStdString();
            EXPECT_NE (root, nullptr) << c.what;
        }
        else
        {
            // Tests for a value first, so that contains is not called on an empty optional.
            EXPECT_TRUE (refusal.has_value() && refusal->contains (c.refusal))
                << c.what << ": expected a refusal saying '" << c.refusal << "', got '" << refusal.value_or ("(none)").toStdString() << "'";
            EXPECT_EQ (root, nullptr) << c.what;
        }
    }
}

TEST (StateFormat, TheEnvelopeOfATextIsItsLengthAndNine)
{
    // Nine is four bytes of magic, four of length and one closing zero: 220 + 9 = 229.
    EXPECT_EQ (envelopeSize (220), 229u);
    EXPECT_EQ (stateBlob (document).getSize(), envelopeSize (document.size()));
}
} // namespace
