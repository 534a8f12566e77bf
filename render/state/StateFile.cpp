#include "state/StateFile.h"

#include "io/PendingOutputFile.h"
#include "state/StateChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace tessavore::render
{
namespace
{
constexpr size_t headerSize = 8; // magic and text length
// A real state is a few hundred bytes; the cap keeps arbitrary files away from the XML parser.
constexpr size_t maximumStateSize = 1 << 20;
constexpr char magic[] { 'V', 'C', '2', '!' };

[[noreturn]] void failState (const juce::File& file, const juce::String& problem)
{
    throw RenderFailure { ExitCode::badStateFile,
                          "state file '" + file.getFullPathName() + "' " + problem
                              + "; expected a \"VC2!\" TESSAVORE state as written by --save-state" };
}

void failIf (const state::Refusal& refusal, const juce::File& file)
{
    if (refusal.has_value())
        failState (file, *refusal);
}

juce::String formatNumber (double value)
{
    return juce::String::formatted ("%g", value);
}

void checkParameterValues (const juce::XmlElement& root,
                           const juce::AudioProcessorValueTreeState& parameters,
                           const juce::File& file)
{
    for (const auto* child : root.getChildIterator())
    {
        failIf (state::checkAttributesGivenOnce (*child), file);

        const auto id = child->getStringAttribute ("id");
        const auto* parameter = parameters.getParameter (id);

        // Entries naming no parameter are carried along by the plug-in and affect nothing.
        if (parameter == nullptr || ! child->hasAttribute ("value"))
            continue;

        const auto text = child->getStringAttribute ("value").trim().toStdString();
        char* end = nullptr;
        const auto value = std::strtod (text.c_str(), &end);

        if (text.empty() || end != text.c_str() + text.size() || ! std::isfinite (value))
            failState (file, "gives '" + juce::String (text) + "' as the value of " + id + ", which is not a number");

        const auto& range = parameter->getNormalisableRange();
        const auto asFloat = static_cast<float> (value);

        if (asFloat < range.start || asFloat > range.end)
            failState (file, "gives " + id + " the value " + formatNumber (value) + ", outside its range " + formatNumber (range.start) + " to " + formatNumber (range.end));
    }
}
} // namespace

juce::MemoryBlock loadCheckedState (const juce::File& file, const juce::AudioProcessorValueTreeState& parameters)
{
    if (! file.existsAsFile())
        failState (file, "does not exist");

    juce::MemoryBlock blob;

    if (! file.loadFileAsData (blob))
        failState (file, "cannot be read");

    return checkedState (std::move (blob), file, parameters);
}

juce::MemoryBlock checkedState (juce::MemoryBlock blob, const juce::File& file, const juce::AudioProcessorValueTreeState& parameters)
{
    const auto size = blob.getSize();

    if (size > maximumStateSize)
        failState (file, "is too large (" + juce::String (size) + " bytes) to be a plug-in state");

    if (size < headerSize + 1)
        failState (file, "is too short (" + juce::String (size) + " bytes)");

    const auto* bytes = static_cast<const char*> (blob.getData());

    if (! std::equal (std::begin (magic), std::end (magic), bytes))
        failState (file, "does not start with \"VC2!\"");

    // The length field counts the XML text, which is followed by one zero byte and nothing else.
    const auto textLength = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (textLength == 0 || textLength != size - headerSize - 1 || bytes[size - 1] != 0)
        failState (file, "has a length field of " + juce::String (textLength) + " bytes, but holds " + juce::String (size - headerSize) + " bytes of text and terminator");

    // The plug-in's own checks, with its reasons.
    const juce::Span<const char> text { bytes + headerSize, textLength };
    failIf (state::checkNesting (text), file);
    failIf (state::checkUtf8 ({ text.data(), static_cast<size_t> (std::find (text.begin(), text.end(), '\0') - text.begin()) }), file);
    failIf (state::checkNoProcessingInstruction (text), file);

    juce::XmlDocument document (juce::String::fromUTF8 (bytes + headerSize, static_cast<int> (textLength)));
    const auto root = document.getDocumentElement();

    if (root == nullptr)
        failState (file, "holds no readable XML (" + (document.getLastParseError().isNotEmpty() ? document.getLastParseError() : juce::String ("empty document")) + ")");

    const auto expectedRoot = parameters.state.getType().toString();

    // The plug-in compares the root's tag without regard to letter case; so do we.
    if (! root->getTagName().equalsIgnoreCase (expectedRoot))
        failState (file, "has the XML root <" + root->getTagName() + ">, not <" + expectedRoot + ">");

    checkParameterValues (*root, parameters, file);
    return blob;
}

void saveState (const juce::MemoryBlock& blob, const juce::File& file, bool overwrite)
{
    PendingOutputFile pending (file);

    if (! pending.getTemporaryFile().replaceWithData (blob.getData(), blob.getSize()))
        throw RenderFailure { ExitCode::writeFailed, "cannot write the state file '" + file.getFullPathName() + "'" };

    pending.commit (overwrite);
}
} // namespace tessavore::render
