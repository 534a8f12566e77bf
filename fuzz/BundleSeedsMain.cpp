// tessavore-fuzz-bundle-seeds: writes the seed corpus of fuzz_bundle_state, component states
// saved by the built bundle itself through the raw VST3 interfaces, as a host stores them.
//
//     tessavore-fuzz-bundle-seeds OUTPUT_FOLDER
//
// One state at the defaults, some at other settings, one with the bypass on.

#include <RawVst3.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <vector>

namespace
{
using namespace Steinberg;

struct Setting
{
    const char* name;
    std::vector<double> values; // normalised, one per parameter in the controller's order
};

const Setting settings[] {
    { "defaults", {} },
    { "low", { 0.1, 0.2, 1.0, 0.25, 0.0 } },
    { "high", { 1.0, 1.0, 0.0, 1.0, 0.0 } },
    { "middle-bypassed", { 0.5, 0.5, 0.5, 0.5, 1.0 } },
};
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (argc != 2)
    {
        std::cerr << "usage: tessavore-fuzz-bundle-seeds OUTPUT_FOLDER\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getChildFile ("fuzz_bundle_state");

    if (! folder.createDirectory().wasOk())
    {
        std::cerr << "tessavore-fuzz-bundle-seeds: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const tessavore::host::RawVst3Module module (juce::File (TESSAVORE_BUNDLE_PATH));

    for (const auto& setting : settings)
    {
        tessavore::host::RawVst3Plugin plugin (module);

        if (! plugin.isValid())
        {
            std::cerr << "tessavore-fuzz-bundle-seeds: cannot instantiate " << TESSAVORE_BUNDLE_PATH << "\n";
            return 1;
        }

        auto& controller = *plugin.controller;

        for (int32 i = 0; i < controller.getParameterCount() && static_cast<size_t> (i) < setting.values.size(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller.getParameterInfo (i, info) == kResultOk)
                controller.setParamNormalized (info.id, setting.values[static_cast<size_t> (i)]);
        }

        const auto state = plugin.saveState();
        const auto file = folder.getChildFile (juce::String (setting.name) + ".vststate");

        if (state.isEmpty() || ! file.replaceWithData (state.getData(), state.getSize()))
        {
            std::cerr << "tessavore-fuzz-bundle-seeds: no state for " << setting.name << "\n";
            return 1;
        }
    }

    return 0;
}
