#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

/** A saved-state blob around raw text bytes, as they are, valid UTF-8 or not: "VC2!", the text's
    length (or `lengthField`), the text and, unless left out, a zero byte. */
inline juce::MemoryBlock stateBlob (const std::string& utf8, std::optional<juce::uint32> lengthField = {}, bool terminator = true)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt (static_cast<int> (lengthField.value_or (static_cast<juce::uint32> (utf8.size()))));
    out.write (utf8.data(), utf8.size());

    if (terminator)
        out.writeByte (0);

    return out.getMemoryBlock();
}

inline juce::MemoryBlock stateBlob (const juce::String& text, std::optional<juce::uint32> lengthField = {}, bool terminator = true)
{
    return stateBlob (text.toStdString(), lengthField, terminator);
}

inline juce::MemoryBlock stateBlob (const char* text, std::optional<juce::uint32> lengthField = {}, bool terminator = true)
{
    return stateBlob (std::string (text), lengthField, terminator);
}
