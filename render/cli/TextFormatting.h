#pragma once

#include <juce_core/juce_core.h>

namespace tessavore::render
{
/** Breaks text into lines of at most width characters, at spaces. */
inline juce::StringArray wrap (const juce::String& text, int width)
{
    juce::StringArray lines;
    juce::String line;

    for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
    {
        if (line.isNotEmpty() && line.length() + 1 + word.length() > width)
        {
            lines.add (line);
            line.clear();
        }

        line << (line.isEmpty() ? "" : " ") << word;
    }

    lines.add (line);
    return lines;
}

/** roff: a backslash and a minus sign are escaped, and no line may start with a dot or quote. */
inline juce::String roff (const juce::String& text)
{
    auto escaped = text.replace ("\\", "\\e").replace ("-", "\\-");
    return escaped.startsWithChar ('.') || escaped.startsWithChar ('\'') ? "\\&" + escaped : escaped;
}
} // namespace tessavore::render
