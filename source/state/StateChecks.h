#pragma once

#include <juce_core/juce_core.h>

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
} // namespace tessavore::state
