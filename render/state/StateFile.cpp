/*
 * Loads, checks and writes the renderer's plug-in state files. loadCheckedState reads the bytes
 * and passes them to checkedState, which tests from the outside in: size, envelope, length field,
 * XML document, parameter values. The order matters, as later steps read at offsets and through
 * pointers that earlier ones have checked. The first failure throws RenderFailure; a blob that
 * passes is returned unchanged.
 */
#include "state/StateFile.h"

#include "core/NumberText.h"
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
// A real state is a few hundred bytes; the cap keeps arbitrary files away from the XML parser.
constexpr size_t maximumStateSize = 1 << 20;

// problem lands in mid-sentence after the file name, so callers pass a phrase that starts with a
// verb.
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

void checkParameterValues (const juce::XmlElement& root,
                           const juce::AudioProcessorValueTreeState& parameters,
                           const juce::File& file)
{
    for (const auto* child : root.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        const auto* parameter = parameters.getParameter (id);

        // Entries naming no parameter are carried along by the plug-in and affect nothing.
        if (parameter == nullptr || ! child->hasAttribute ("value"))
            continue;

        const auto text = child->getStringAttribute ("value").trim().toStdString();
        char* end = nullptr;
        const auto value = std::strtod (text.c_str(), &end);

        // strtod stops at the first character it cannot use, so "1.5x" leaves end short. Empty
        // text needs its own test, as end then equals the text's end, and isfinite refuses the
        // "nan" and "inf" that strtod accepts.
        if (text.empty() || end != text.c_str() + text.size() || ! std::isfinite (value))
            failState (file, "gives '" + juce::String (text) + "' as the value of " + id + ", which is not a number");

        const auto& range = parameter->getNormalisableRange();
        // Compared in float, the type of the bounds: as a double, the text 0.1 lies just below
        // 0.1f and would be refused at a lower bound of exactly 0.1f.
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

    // Even an empty text needs this many bytes; the reads below at offset 4 and at size - 1 rely
    // on it.
    if (size < state::envelopeSize (0))
        failState (file, "is too short (" + juce::String (size) + " bytes)");

    // The plug-in's own reading and checks, with its reasons; then what the renderer asks beyond
    // them, as a state it wrote has it: the length field counts the whole text, which one zero
    // byte ends, and nothing follows.
    const auto envelope = state::readEnvelope (blob.getData(), size);
    failIf (envelope.refusal, file);

    const auto* bytes = static_cast<const char*> (blob.getData());
    const auto textLength = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (state::envelopeSize (textLength) != size || bytes[size - 1] != 0)
        failState (file, "has a length field of " + juce::String (textLength) + " bytes, but holds " + juce::String (size - state::envelopeHeaderSize) + " bytes of text and terminator");

    // envelope.text stops at the first zero byte, so a size below the length field means one lies
    // inside. With a length of 300 and a text.size() of 120, that byte is 120 past the header.
    if (envelope.text.size() != textLength)
        failState (file, "holds a zero byte inside its text, at offset " + juce::String (state::envelopeHeaderSize + envelope.text.size()));

    const auto document = state::readDocument (envelope.text, parameters.state.getType().toString());
    failIf (document.refusal, file);
    const auto& root = document.root;

    checkParameterValues (*root, parameters, file);
    return blob;
}

void saveState (const juce::MemoryBlock& blob, const juce::File& file, bool overwrite)
{
    PendingOutputFile pending (file);

    if (! pending.getTemporaryFile().replaceWithData (blob.getData(), blob.getSize()))
        throw RenderFailure { ExitCode::writeFailed, "cannot write the state file '" + file.getFullPathName() + "'" };

    // A failed write has thrown before this, so commit sees only a fully written temporary file.
    pending.commit (overwrite);
}
} // namespace tessavore::render
