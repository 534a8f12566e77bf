// libFuzzer target: tessavore-render's state-file reader, loadCheckedState, on arbitrary file
// contents. A bad file must end in RenderFailure and nothing else; a file it accepts must reach
// the processor as checked: every value it names restored, never silently replaced.

#include "FuzzSupport.h"

#include <PluginProcessor.h>
#include <state/StateFile.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{
using tessavore::fuzz::require;

struct Fixture
{
    ~Fixture() { file.deleteFile(); }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const TessavoreAudioProcessor reference;

    // One scratch file for the whole run, in memory where the system has a tmpfs.
    const juce::File file = (juce::File ("/dev/shm").isDirectory() ? juce::File ("/dev/shm") : juce::File::getSpecialLocation (juce::File::tempDirectory))
                                .getChildFile ("tessavore-fuzz-state-" + juce::String (::getpid()) + ".bin");
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

/** The plain value that the state's text asks for: the last entry naming the parameter wins,
    as in the restore, and an entry without a value means the default. */
float requestedValue (const juce::XmlElement& root, const juce::RangedAudioParameter& parameter)
{
    auto value = parameter.convertFrom0to1 (parameter.getDefaultValue());

    for (const auto* child : root.getChildIterator())
    {
        if (child->getStringAttribute ("id") != parameter.paramID)
            continue;

        value = parameter.convertFrom0to1 (parameter.getDefaultValue());

        if (child->hasAttribute ("value"))
            value = parameter.getNormalisableRange().snapToLegalValue (
                static_cast<float> (std::strtod (child->getStringAttribute ("value").trim().toRawUTF8(), nullptr)));
    }

    return value;
}

void checkAcceptedState (const juce::MemoryBlock& blob)
{
    const auto* bytes = static_cast<const char*> (blob.getData());
    const auto root = juce::parseXML (juce::String::fromUTF8 (bytes + 8, static_cast<int> (blob.getSize()) - 9));
    require (root != nullptr, "an accepted state holds no XML");

    TessavoreAudioProcessor processor;
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    for (const auto* id : tessavore::parameters::ids)
    {
        const auto& parameter = *processor.parameterState.getParameter (id);
        const auto& range = parameter.getNormalisableRange();
        const auto expected = requestedValue (*root, parameter);
        const auto actual = processor.parameterState.getRawParameterValue (id)->load();
        const auto tolerance = juce::jmax (range.interval, 1.0e-4f * (range.end - range.start)) + 1.0e-6f * std::abs (expected);

        if (! (std::abs (actual - expected) <= tolerance))
            std::fprintf (stderr, "%s: the state file asks for %.9g, the processor holds %.9g\n", id, (double) expected, (double) actual);

        require (std::abs (actual - expected) <= tolerance, "an accepted state file did not restore the values it was checked for");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& f = fixture();
    require (f.file.replaceWithData (data, size), "cannot write the scratch file");

    try
    {
        const auto blob = tessavore::render::loadCheckedState (f.file, f.reference.parameterState);
        checkAcceptedState (blob);
    }
    catch (const tessavore::render::RenderFailure&)
    {
        // A refused state, with its message: what the renderer promises.
    }

    return 0;
}
