#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** The checks a saved state passes before it is restored. Each gives the reason for a refusal,
    or nothing when the data passes: the processor refuses silently, the renderer reports it. */
namespace tessavore::state
{
using Refusal = std::optional<juce::String>;

/** A saved parameter tree is two levels deep. Texts nested deeper than this are not ours, and
    the XML parser recurses once per level. */
inline constexpr int maximumNesting = 32;

/** The deepest element nesting of an XML text. */
int xmlNestingDepth (juce::Span<const char> text) noexcept;

/** Refuses a text nested deeper than `maximumNesting`. */
Refusal checkNesting (juce::Span<const char> text);

/** Strict UTF-8: every sequence complete, no overlong forms, no surrogates, nothing past
    U+10FFFF. Damaged UTF-8 reads back differently in different places of the framework (a
    number can parse as 0 here and as 5 after the next save), and the framework's own check lets
    a lead byte pass with any byte after it. */
Refusal checkUtf8 (juce::Span<const char> text);

/** Refuses a processing instruction after the declaration: the framework's parser never
    returns from one followed by text inside an element. */
Refusal checkNoProcessingInstruction (juce::Span<const char> text);

/** Refuses an element that gives an attribute twice: it reads as its first value and saves as
    its last. */
Refusal checkAttributesGivenOnce (const juce::XmlElement& element);

//==============================================================================
/** The envelope of a saved state: the magic "VC2!", the text's length in bytes (unsigned 32
    bits, little-endian), the XML text and a zero byte. */
inline constexpr char envelopeMagic[4] { 'V', 'C', '2', '!' };
inline constexpr size_t envelopeHeaderSize = 8;

/** The size of a whole envelope around a text of `textLength` bytes. */
constexpr size_t envelopeSize (size_t textLength) noexcept { return envelopeHeaderSize + textLength + 1; }

struct EnvelopeText
{
    juce::Span<const char> text; // empty when refused
    Refusal refusal;
};

/** The text of a saved state, read as the framework reads it: from offset 8, as many bytes as
    the smaller of the data after the header and the length field, up to the first zero byte.
    Refuses data without the header and magic, a length field that is not positive read as a
    signed number, and an empty text. */
EnvelopeText readEnvelope (const void* data, size_t sizeInBytes);

struct Document
{
    std::unique_ptr<juce::XmlElement> root; // null when refused
    Refusal refusal;
};

/** A state's text checked and parsed, each check in its order, the first refusal winning: on
    the text its nesting, its UTF-8 and processing instructions; then the parse; then on the tree
    the root's tag (letter case aside, it must be `rootTag`) and every child's attributes given
    once. */
Document readDocument (juce::Span<const char> text, const juce::String& rootTag);
} // namespace tessavore::state
