/*
 * Exercises saving and restoring through the processor itself, from exact bytes to damaged input.
 * Blobs are built by small helpers around stateBlob and handed to setStateInformation, mostly on a
 * processor first moved off its defaults, so that a restore, a fallback to a default and a refusal
 * leave different values. The outcome is judged twice: by the plain parameter values and by the
 * text of the next save, which also shows changes to the state tree that no parameter reflects.
 * The last test adds seeded random damage and asks that the values stay in range.
 */
#include "PlainValues.h"
#include "PluginProcessor.h"
#include "StateBlob.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace
{
// The space at the end belongs to the format: the root element follows it on the same line, and
// the tests compare whole blobs byte for byte.
constexpr auto declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// For bodies that are proper text; juce::String holds characters, so deliberately damaged UTF-8
// has to go through the raw variant below.
juce::MemoryBlock blobWithDocument (const juce::String& body) { return stateBlob (declaration + body); }

// Takes the body as bytes, so invalid UTF-8 sequences reach the blob as written.
juce::MemoryBlock blobWithRawDocument (const std::string& body) { return stateBlob (declaration + body); }

// Builds a block from single bytes. It copies the first byte of each int in memory, which is the
// low byte on a little-endian machine.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;

    for (auto v : values)
        block.append (&v, 1);

    return block;
}

// Plain values, not normalised ones. The aggregate initialisers in the tables depend on this order
// of fields.
struct Values
{
    float frequency, q, parallelAmount, saturation;
};

Values valuesOf (TessavoreAudioProcessor& processor)
{
    auto load = [&] (const char* id) { return processor.parameterState.getRawParameterValue (id)->load(); };
    return { load ("frequency"), load ("q"), load ("parallelAmount"), load ("saturation") };
}

/** Moves every parameter away from its default so that a restore's effect shows. */
void setNonDefaults (TessavoreAudioProcessor& processor)
{
    // These four numbers must match nonDefaults below, which refused blobs are checked against.
    // Each differs from its default: 1200, 1.2, 35 and 0.
    setPlainValue (processor.parameterState, "frequency", 440.0f);
    setPlainValue (processor.parameterState, "q", 5.0f);
    setPlainValue (processor.parameterState, "parallelAmount", 80.0f);
    setPlainValue (processor.parameterState, "saturation", 25.0f);
}

// Saves the state and returns its text: the first 8 bytes are magic and length, and the final zero
// is dropped as well, hence size minus 9. A blob of 229 bytes gives 220 bytes of text.
juce::String savedText (TessavoreAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, static_cast<int> (blob.getSize()) - 9);
}

/** A processor moved off its defaults receives `blob`; what it holds before and after. */
struct RestoreOutcome
{
    Values values;
    juce::String textBefore, textAfter;
};

// Uses a new processor per blob, so one case cannot influence the next.
RestoreOutcome restoreIntoNonDefaults (const juce::MemoryBlock& blob)
{
    TessavoreAudioProcessor processor;
    setNonDefaults (processor);
    const auto before = savedText (processor);
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    // Initialisers in braces run from left to right, so the values are read before the second
    // save.
    return { valuesOf (processor), before, savedText (processor) };
}

// Comparisons with NaN are false, so a NaN fails these checks just as a value out of range does.
void expectInRange (const Values& v)
{
    EXPECT_TRUE (v.frequency >= 20.0f && v.frequency <= 20000.0f) << v.frequency;
    EXPECT_TRUE (v.q >= 0.2f && v.q <= 12.0f) << v.q;
    EXPECT_TRUE (v.parallelAmount >= 0.0f && v.parallelAmount <= 100.0f) << v.parallelAmount;
    EXPECT_TRUE (v.saturation >= 0.0f && v.saturation <= 100.0f) << v.saturation;
}

//==============================================================================
TEST (SavedState, FreshInstanceSavesTheVc2BlobWithOneLineOfXml)
{
    TessavoreAudioProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    const auto* data = static_cast<const unsigned char*> (blob.getData());
    // Asserted because the reads below index up to the last byte and subtract 9 from the size.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (data), 4), "VC2!");
    // The length is stored little-endian whatever the machine, and counts the text without its
    // closing zero.
    const auto length = juce::ByteOrder::littleEndianInt (data + 4);
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (data[blob.getSize() - 1], 0);

    // The frequency and q defaults come back from the normalised range a few ulps off in
    // single precision; their texts are whatever this platform's maths library gives, and the
    // numbers must sit within 2 ulps of 1200 and 1.2f.
    const auto text = savedText (processor);
    const auto frequencyText = text.fromFirstOccurrenceOf ("id=\"frequency\" value=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    const auto qText = text.fromFirstOccurrenceOf ("id=\"q\" value=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    // Counts the floats between two values by stepping up from the smaller one, and stops at 100
    // so that a value far off fails quickly. 1200.000244140625 is 2 steps from 1200, as floats
    // there lie about 0.000122 apart; 1.199999928474426 is 1 step from 1.2f.
    const auto ulps = [] (double value, float reference)
    {
        const auto asFloat = static_cast<float> (value);
        int steps = 0;
        for (auto f = std::min (asFloat, reference); f < std::max (asFloat, reference) && steps < 100; f = std::nextafter (f, 1.0e9f))
            ++steps;
        return steps;
    };
    EXPECT_LE (ulps (frequencyText.getDoubleValue(), 1200.0f), 2);
    EXPECT_LE (ulps (qText.getDoubleValue(), 1.2f), 2);

    // The children are sorted by id, so parallelAmount comes before q, unlike the order in which
    // the host sees the parameters.
    const auto expected = juce::String (declaration)
                          + "<Parameters><PARAM id=\"frequency\" value=\"" + frequencyText + "\"/>"
                          + "<PARAM id=\"parallelAmount\" value=\"35.0\"/>"
                          + "<PARAM id=\"q\" value=\"" + qText + "\"/>"
                          + "<PARAM id=\"saturation\" value=\"0.0\"/></Parameters>";
    EXPECT_EQ (text, expected);

    // The exact bytes on this platform (glibc): 1200.000244140625 and 1.199999928474426,
    // 231 bytes of text where a maths library that round-trips exactly gives the 220 of
    // "1200.0" and "1.200000047683716".
    const auto glibcText = juce::String (declaration)
                           + "<Parameters><PARAM id=\"frequency\" value=\"1200.000244140625\"/>"
                             "<PARAM id=\"parallelAmount\" value=\"35.0\"/><PARAM id=\"q\" value=\"1.199999928474426\"/>"
                             "<PARAM id=\"saturation\" value=\"0.0\"/></Parameters>";
    const auto exactText = juce::String (declaration)
                           + "<Parameters><PARAM id=\"frequency\" value=\"1200.0\"/>"
                             "<PARAM id=\"parallelAmount\" value=\"35.0\"/><PARAM id=\"q\" value=\"1.200000047683716\"/>"
                             "<PARAM id=\"saturation\" value=\"0.0\"/></Parameters>";
    // Checks the literal itself. The other text is 11 bytes longer because "1200.000244140625" has
    // 17 characters and "1200.0" has 6, while both q texts have 17.
    EXPECT_EQ (exactText.getNumBytesAsUTF8(), 220u);
    EXPECT_TRUE (blob == stateBlob (glibcText) || blob == stateBlob (exactText)) << text;
}

TEST (SavedState, SaveThenRestoreRoundTripsEveryParameter)
{
    TessavoreAudioProcessor source;
    setNonDefaults (source);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    TessavoreAudioProcessor destination;
    destination.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    const auto a = valuesOf (source), b = valuesOf (destination);
    EXPECT_FLOAT_EQ (b.frequency, a.frequency);
    EXPECT_FLOAT_EQ (b.q, a.q);
    EXPECT_FLOAT_EQ (b.parallelAmount, a.parallelAmount);
    EXPECT_FLOAT_EQ (b.saturation, a.saturation);
    // Rules out agreement by accident: had nothing been set or restored, both sides would hold the
    // default of 1.2.
    EXPECT_FLOAT_EQ (b.q, 5.0f);
}

//==============================================================================
struct RestoreCase
{
    const char* what;
    juce::MemoryBlock blob;
    std::optional<Values> expected; // empty: nothing may change
    // Text the next save must contain; null skips that check.
    const char* nextSaveContains = nullptr;
};

// The values setNonDefaults sets, in the order of the fields of Values.
constexpr Values nonDefaults { 440.0f, 5.0f, 80.0f, 25.0f };

TEST (SavedState, RestoreFollowsTheFrameworksRules)
{
    const auto doc = [] (const char* body) { return blobWithDocument (body); };
    const auto complete = "<Parameters><PARAM id=\"frequency\" value=\"1000.0\"/><PARAM id=\"q\" value=\"2.0\"/>"
                          "<PARAM id=\"parallelAmount\" value=\"50.0\"/><PARAM id=\"saturation\" value=\"10.0\"/></Parameters>";
    const Values completeValues { 1000.0f, 2.0f, 50.0f, 10.0f };
    // Overwrites just the four bytes of magic, so the length and the document stay valid and
    // cannot be the reason for a refusal.
    auto withMagic = [&] (const char* magic)
    {
        auto blob = blobWithDocument (complete);
        std::memcpy (blob.getData(), magic, 4);
        return blob;
    };
    const auto completeText = juce::String (declaration) + complete;
    // The length field counts UTF-8 bytes, and the cases below shift this true value. Taking 20
    // off removes 10.0"/></Parameters> and leaves the text ending inside an open attribute; adding
    // 1000 points past the data, where reading must stop at the real end.
    const auto textBytes = static_cast<juce::uint32> (completeText.getNumBytesAsUTF8());

    // An accepted document sets all four parameters, not just those it names: a missing child or
    // value gives the default, 1.2 for q or 1200 for the frequency. A value without a number reads
    // as 0 and is clamped to 20, and 50000 is clamped to 20000. A child with an unknown id is kept
    // and saved again. A refused blob changes nothing.
    const std::vector<RestoreCase> cases {
        { "a complete document", doc (complete), completeValues },
        { "8 bytes", bytes ({ 'V', 'C', '2', '!', 5, 0, 0, 0 }), {} },
        { "magic VC2?", withMagic ("VC2?"), {} },
        { "length field 0", stateBlob (completeText, 0u), {} },
        { "negative length field", stateBlob (completeText, 0xfffffff0u), {} },
        { "length field beyond the data, no terminator", stateBlob (completeText, textBytes + 1000, false), completeValues },
        { "length field cutting the document short", stateBlob (completeText, textBytes - 20), {} },
        { "text starting with a zero byte", [&]
          {
              // Offset 8 is the first byte of text, just after the magic and the length.
              auto blob = blobWithDocument (complete);
              static_cast<char*> (blob.getData())[8] = 0;
              return blob;
          }(),
          {} },
        { "malformed XML", doc ("<Parameters><PARAM id=\"q\" value=\"2.0\"></Parameters>"), {} },
        { "root in other letter case",
          doc ("<parameters><PARAM id=\"frequency\" value=\"1000.0\"/><PARAM id=\"q\" value=\"2.0\"/>"
               "<PARAM id=\"parallelAmount\" value=\"50.0\"/><PARAM id=\"saturation\" value=\"10.0\"/></parameters>"),
          completeValues,
          "<parameters>" },
        { "root Settings", doc ("<Settings><PARAM id=\"q\" value=\"2.0\"/></Settings>"), {} },
        { "frequency above range", doc ("<Parameters><PARAM id=\"frequency\" value=\"50000\"/><PARAM id=\"q\" value=\"5.0\"/><PARAM id=\"parallelAmount\" value=\"80.0\"/><PARAM id=\"saturation\" value=\"25.0\"/></Parameters>"), Values { 20000.0f, 5.0f, 80.0f, 25.0f } },
        { "frequency value without a number", doc ("<Parameters><PARAM id=\"frequency\" value=\"abc\"/><PARAM id=\"q\" value=\"5.0\"/><PARAM id=\"parallelAmount\" value=\"80.0\"/><PARAM id=\"saturation\" value=\"25.0\"/></Parameters>"), Values { 20.0f, 5.0f, 80.0f, 25.0f } },
        { "frequency child without value", doc ("<Parameters><PARAM id=\"frequency\"/><PARAM id=\"q\" value=\"5.0\"/><PARAM id=\"parallelAmount\" value=\"80.0\"/><PARAM id=\"saturation\" value=\"25.0\"/></Parameters>"), Values { 1200.0f, 5.0f, 80.0f, 25.0f } },
        { "no child for q", doc ("<Parameters><PARAM id=\"frequency\" value=\"440.0\"/><PARAM id=\"parallelAmount\" value=\"80.0\"/><PARAM id=\"saturation\" value=\"25.0\"/></Parameters>"), Values { 440.0f, 1.2f, 80.0f, 25.0f }, "<PARAM id=\"q\"" },
        { "unknown child", doc ("<Parameters><PARAM id=\"gain\" value=\"3.0\"/><PARAM id=\"frequency\" value=\"440.0\"/><PARAM id=\"q\" value=\"5.0\"/><PARAM id=\"parallelAmount\" value=\"80.0\"/><PARAM id=\"saturation\" value=\"25.0\"/></Parameters>"), nonDefaults, "<PARAM id=\"gain\" value=\"3.0\"/>" },
        { "q snapped to its grid", doc ("<Parameters><PARAM id=\"frequency\" value=\"440.0\"/><PARAM id=\"q\" value=\"3.14159\"/><PARAM id=\"parallelAmount\" value=\"80.0\"/><PARAM id=\"saturation\" value=\"25.0\"/></Parameters>"), Values { 440.0f, 3.142f, 80.0f, 25.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto outcome = restoreIntoNonDefaults (c.blob);
        // A refused blob must leave the processor at the values it started from.
        const auto expected = c.expected.value_or (nonDefaults);
        const auto& actual = outcome.values;
        // A few ulps: restored values pass through the normalised range in single precision.
        EXPECT_NEAR (actual.frequency, expected.frequency, expected.frequency * 5.0e-7f);
        EXPECT_NEAR (actual.q, expected.q, 1.0e-6f);
        EXPECT_NEAR (actual.parallelAmount, expected.parallelAmount, 1.0e-5f);
        EXPECT_NEAR (actual.saturation, expected.saturation, 1.0e-5f);

        // Equal values are not enough for a refusal: the tree could have been replaced by one that
        // gives the same numbers, and the saved text would show it.
        if (! c.expected.has_value())
        {
            EXPECT_EQ (outcome.textAfter, outcome.textBefore) << "the tree changed";
        }

        if (c.nextSaveContains != nullptr)
        {
            EXPECT_TRUE (outcome.textAfter.contains (c.nextSaveContains)) << outcome.textAfter;
        }
    }
}

// Starts q at 7.0, so that 1.2 afterwards can only come from the restore and not from a value left
// alone.
TEST (SavedState, AnIdOnlyChildRestoresAsTheDefault)
{
    TessavoreAudioProcessor processor;
    setPlainValue (processor.parameterState, "q", 7.0f);
    const auto blob = blobWithDocument ("<Parameters><PARAM id=\"frequency\" value=\"440.0\"/><PARAM id=\"q\"/></Parameters>");
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_NEAR (valuesOf (processor).q, 1.2f, 1.0e-6f);

    // Carries the first processor's save to one with q at 9.0: whatever was written for the child
    // without a value must again read as the default.
    TessavoreAudioProcessor other;
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    setPlainValue (other.parameterState, "q", 9.0f);
    other.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_NEAR (valuesOf (other).q, 1.2f, 1.0e-6f);
}

//==============================================================================
TEST (SavedState, HostileBlobsNeverCrashHangOrLeaveARangeAndChangeNothingWhenRefused)
{
    // Varies the frequency text alone; the other three values are those already set, so they stay
    // put whether or not the blob is accepted.
    const auto child = [] (const char* value)
    {
        return blobWithDocument (juce::String ("<Parameters><PARAM id=\"frequency\" value=\"") + value + "\"/><PARAM id=\"q\" value=\"5.0\"/><PARAM id=\"parallelAmount\" value=\"80.0\"/><PARAM id=\"saturation\" value=\"25.0\"/></Parameters>");
    };

    // Opens 200000 elements and closes none, about 600 kB of text. A parser that recurses per
    // element would need as many stack frames, so the depth has to be refused early.
    std::string deepText ("<Parameters>");
    for (int i = 0; i < 200000; ++i)
        deepText += "<a>";
    const juce::String deep (deepText);

    juce::MemoryBlock garbage (1 << 20);
    // The fixed seed makes a failure repeatable. The mutation rounds at the end draw from the same
    // generator, so an extra draw here changes all of them.
    std::mt19937 random (1234);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = static_cast<char> (random());
    auto garbageWithHeader = garbage;
    std::memcpy (garbageWithHeader.getData(), "VC2!", 4);
    // The length is made to agree with the block, 1048576 - 9 = 1048567, so the header passes and
    // the refusal has to come from the checks on the text.
    const auto garbageLength = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (garbage.getSize() - 9));
    std::memcpy (static_cast<char*> (garbageWithHeader.getData()) + 4, &garbageLength, 4);

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool refused;
        // Looked at only for accepted blobs; 0 there means that any value in range will do.
        float expectedFrequency;
    };

    // NaN has to be refused because it compares false with both limits, yet it does no harm on a
    // child that names no parameter. Numbers too large for a double are clamped instead: 1e999
    // ends at 20000 and -1e999 at 20. The bare <Parameters/> is accepted and names no frequency,
    // so it gives the default of 1200.
    const std::vector<Case> cases {
        { "empty", {}, true, 440.0f },
        { "truncated header", bytes ({ 'V', 'C', '2' }), true, 440.0f },
        { "wrong magic", bytes ({ 'X', 'M', 'L', '!', 1, 0, 0, 0, '<', 0 }), true, 440.0f },
        { "length field claims 2 GB", stateBlob ("<Parameters/>", 0x7fffffffu), false, 1200.0f },
        { "value nan", child ("nan"), true, 440.0f },
        { "value NaN", child ("NaN"), true, 440.0f },
        { "nan on a child that names no parameter", blobWithDocument ("<Parameters><PARAM id=\"gain\" value=\"nan\"/><PARAM id=\"frequency\" value=\"1000.0\"/></Parameters>"), false, 1000.0f },
        { "value inf", child ("inf"), false, 0.0f },
        { "value -inf", child ("-inf"), false, 0.0f },
        { "value 1e999", child ("1e999"), false, 20000.0f },
        { "value -1e999", child ("-1e999"), false, 20.0f },
        { "value 1e38", child ("1e38"), false, 20000.0f },
        { "200000 nested elements", blobWithDocument (deep), true, 440.0f },
        { "a megabyte of garbage", garbage, true, 440.0f },
        { "a megabyte of garbage behind a valid header", garbageWithHeader, true, 440.0f },
        { "unterminated attribute", blobWithDocument ("<Parameters><PARAM id=\"frequency\" value=\"1000"), true, 440.0f },
        // A damaged lead byte swallows the "1" here and nowhere else: refused, not misread.
        { "broken UTF-8 sequence in a value", blobWithRawDocument ("<Parameters><PARAM id=\"frequency\" value=\"\xCC" "1000.0\"/></Parameters>"), true, 440.0f },
        { "overlong UTF-8 form", blobWithRawDocument ("<Parameters><PARAM id=\"frequency\" value=\"1000.0\" note=\"\xC0\xAF\"/></Parameters>"), true, 440.0f },
        { "UTF-16 surrogate in UTF-8", blobWithRawDocument ("<Parameters><PARAM id=\"frequency\" value=\"1000.0\" note=\"\xED\xA0\x80\"/></Parameters>"), true, 440.0f },
        { "well-formed UTF-8 around a value", blobWithRawDocument ("<Parameters><PARAM id=\"frequency\" value=\"1000.0\" note=\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\"/></Parameters>"), false, 1000.0f },
        // The framework's parser never returns from this one.
        { "processing instruction and text inside an element", blobWithDocument ("<Parameters><?x?>a</Parameters>"), true, 440.0f },
        { "an attribute given twice", blobWithDocument ("<Parameters><PARAM id=\"frequency\" value=\"200\" value=\"100.0\"/></Parameters>"), true, 440.0f },
        { "entity soup", blobWithDocument ("<Parameters><PARAM id=\"&amp;&lt;&#0;&#x110000;&bogus;\" value=\"1\"/></Parameters>"), false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto outcome = restoreIntoNonDefaults (c.blob);
        const auto& after = outcome.values;
        // Applies to refused and accepted blobs alike, whatever the table expects of the
        // frequency.
        expectInRange (after);

        if (c.refused)
        {
            EXPECT_EQ (outcome.textAfter, outcome.textBefore);
        }
        else if (c.expectedFrequency > 0.0f)
        {
            EXPECT_FLOAT_EQ (after.frequency, c.expectedFrequency);
        }
    }

    // Random mutations of a valid blob: whatever survives parsing lands in range.
    TessavoreAudioProcessor processor;
    // Saved once from the defaults; each round damages a new copy of it, so damage does not add
    // up. The processor is shared by all rounds, so a blob also meets whatever state earlier ones
    // left.
    juce::MemoryBlock valid;
    processor.getStateInformation (valid);

    for (int round = 0; round < 2000; ++round)
    {
        auto mutated = valid;
        // Replaces 1 to 8 bytes with random ones; a position may be drawn twice, and the new byte
        // may equal the old.
        const auto flips = 1 + static_cast<int> (random() % 8);

        for (int f = 0; f < flips; ++f)
            mutated[random() % mutated.getSize()] = static_cast<char> (random());

        // The remainder runs from 0 to the full size inclusive, so the rounds can also cut the
        // blob at any point, pass it empty or pass it whole.
        const auto size = static_cast<int> (random() % (mutated.getSize() + 1));
        processor.setStateInformation (mutated.getData(), size);
        expectInRange (valuesOf (processor));
    }
}
} // namespace
