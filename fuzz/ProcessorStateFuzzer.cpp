// libFuzzer target: TessavoreAudioProcessor::setStateInformation on arbitrary bytes, in process,
// on the message thread as a host calls it. Whatever the bytes, the four parameters stay finite
// and in range, a save still works, and the saved blob restores to the same values.

#include "FuzzSupport.h"

#include <PluginProcessor.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if JUCE_LINUX
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail
#endif

namespace
{
using tessavore::fuzz::require;

void checkParameters (const TessavoreAudioProcessor& processor, const char* when)
{
    for (const auto* id : tessavore::parameters::ids)
    {
        const auto* parameter = processor.parameterState.getParameter (id);
        const auto normalised = parameter->getValue();
        const auto plain = processor.parameterState.getRawParameterValue (id)->load();
        const auto& range = parameter->getNormalisableRange();

        if (! (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f))
            std::fprintf (stderr, "%s: %s normalised %g\n", when, id, (double) normalised);

        if (! (std::isfinite (plain) && plain >= range.start && plain <= range.end))
            std::fprintf (stderr, "%s: %s plain %g\n", when, id, (double) plain);

        require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f, "a parameter's normalised value left 0..1");
        require (std::isfinite (plain) && plain >= range.start && plain <= range.end, "a parameter's plain value left its range");
    }
}

/** Moves every parameter to the end of its range farthest from where `reference` has it, so
    that a restore which is silently ignored cannot pass for one that worked. */
void moveAwayFrom (TessavoreAudioProcessor& processor, const TessavoreAudioProcessor& reference)
{
    for (const auto* id : tessavore::parameters::ids)
    {
        const auto current = reference.parameterState.getParameter (id)->getValue();
        processor.parameterState.getParameter (id)->setValueNotifyingHost (current < 0.5f ? 1.0f : 0.0f);
    }
}

/** Delivers what the restores posted (async parameter updates), as a host's message loop would. */
void runPendingMessages()
{
#if JUCE_LINUX
    for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
#endif
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // JUCE is started once and never shut down: libFuzzer ends the process with exit(), after
    // JUCE's own function-local statics, which a shutdown would still use, are gone.
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return 0;

    {
        TessavoreAudioProcessor processor;
        processor.setStateInformation (data, static_cast<int> (size));
        checkParameters (processor, "after the restore");

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        require (saved.getSize() > 9 && std::memcmp (saved.getData(), "VC2!", 4) == 0, "getStateInformation wrote no state after a restore");

        TessavoreAudioProcessor restored;
        moveAwayFrom (restored, processor);
        restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        checkParameters (restored, "after restoring the saved state");

        for (const auto* id : tessavore::parameters::ids)
        {
            const auto expected = processor.parameterState.getRawParameterValue (id)->load();
            const auto actual = restored.parameterState.getRawParameterValue (id)->load();
            const auto& range = processor.parameterState.getParameter (id)->getNormalisableRange();

            if (std::abs (expected - actual) > 1.0e-5f * (range.end - range.start))
                std::fprintf (stderr, "%s: saved %.9g, restored %.9g\n", id, (double) expected, (double) actual);

            require (std::abs (expected - actual) <= 1.0e-5f * (range.end - range.start),
                     "a saved state did not restore the values it was saved with");
        }
    }

    runPendingMessages();
    return 0;
}
