// libFuzzer target: the built TESSAVORE.vst3 bundle's IComponent::setState, through the raw
// VST3 interfaces as a host calls them. The input is the component state a host would keep in
// a project (the "VstW"/"CcnK"/"FBCh" envelope around the "VC2!" blob and the
// "JUCEPrivateData" trailer). Whatever it holds, a save still works afterwards, every
// parameter stays finite and in 0..1, and the saved state restores to the same values.

#include "FuzzSupport.h"

#include <RawVst3.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace
{
using namespace Steinberg;
using tessavore::fuzz::require;
using tessavore::host::RawVst3Module;
using tessavore::host::RawVst3Plugin;

struct LoadedBundle
{
    LoadedBundle()
    {
        require (module.isLoaded(), "the bundle " TESSAVORE_BUNDLE_PATH " did not load");
        require (keeper.isValid(), "the bundle made no instance");

        auto& controller = *keeper.controller;

        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            require (controller.getParameterInfo (i, info) == kResultOk, "getParameterInfo failed");
            allParameters.push_back (info.id);

            if ((info.flags & Vst::ParameterInfo::kIsBypass) == 0)
                pluginParameters.push_back (info.id);
        }

        require (pluginParameters.size() == 4, "the bundle does not list four parameters besides its bypass");
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const RawVst3Module module { juce::File (TESSAVORE_BUNDLE_PATH) };

    // Alive for the whole run, so that the plug-in's shared message thread is not torn down
    // and started again for every input.
    const RawVst3Plugin keeper { module };

    std::vector<Vst::ParamID> allParameters;
    std::vector<Vst::ParamID> pluginParameters;
};

const LoadedBundle& bundle()
{
    static const LoadedBundle loaded;
    return loaded;
}

void checkParameters (const RawVst3Plugin& plugin)
{
    for (const auto id : bundle().allParameters)
    {
        const auto value = plugin.controller->getParamNormalized (id);
        require (std::isfinite (value) && value >= 0.0 && value <= 1.0, "a parameter's normalised value left 0..1");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& loaded = bundle();

    RawVst3Plugin plugin (loaded.module);
    require (plugin.isValid(), "the bundle made no instance");

    // Refusing the state is allowed; what follows must hold either way.
    plugin.restoreState (juce::MemoryBlock (data, size));
    checkParameters (plugin);

    const auto saved = plugin.saveState();
    require (! saved.isEmpty(), "getState failed after setState");

    RawVst3Plugin restored (loaded.module);
    require (restored.isValid(), "the bundle made no instance");

    // Start from the far end of each range, so that an ignored restore cannot pass.
    for (const auto id : loaded.pluginParameters)
        restored.controller->setParamNormalized (id, plugin.controller->getParamNormalized (id) < 0.5 ? 1.0 : 0.0);

    require (restored.restoreState (saved), "the bundle refused a state it saved itself");
    checkParameters (restored);

    for (const auto id : loaded.pluginParameters)
        require (std::abs (restored.controller->getParamNormalized (id) - plugin.controller->getParamNormalized (id)) <= 1.0e-5,
                 "a saved state did not restore the values it was saved with");

    return 0;
}
