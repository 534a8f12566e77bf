// lv2-activation: a minimal LV2 host (lilv) that runs TESSAVORE's LV2 plug-ins and checks that an
// instance starts afresh when the host activates it again, and when the host gives it a new block
// length, as LV2 asks and as the VST3 build does on activation and on a new processing setup.
//
//     LV2_PATH=<folder with the bundle> lv2-activation PLUGIN_URI
//
// For each case the instance first processes the test signal once, so that its filters and
// dynamics hold a history; then, after the host's call, the same signal must come out exactly
// as from a fresh activation. Exit code 0 when both cases hold.

#include "Lv2TestProgram.h"

#include <lv2/buf-size/buf-size.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace tessavore::lv2host;
using namespace lv2test;

constexpr double sampleRate = 48000.0;
constexpr int blockLength = 256;
constexpr int signalLength = 48000;

/** Stereo or mono test material: a low sine with bursts of a 1200 Hz tone that drive the band. */
std::vector<std::vector<float>> testSignal (int channels)
{
    std::vector<std::vector<float>> signal (static_cast<size_t> (channels), std::vector<float> (signalLength));

    for (int i = 0; i < signalLength; ++i)
    {
        const auto t = i / sampleRate;
        const auto burst = std::fmod (t, 0.25) < 0.06 ? 0.8 : 0.0;
        const auto value = 0.3 * std::sin (2.0 * M_PI * 110.0 * t) + burst * std::sin (2.0 * M_PI * 1200.0 * t);

        for (int c = 0; c < channels; ++c)
            signal[static_cast<size_t> (c)][static_cast<size_t> (i)] = static_cast<float> (value * (c == 0 ? 1.0 : 0.8));
    }

    return signal;
}

/** Sets the block length options, as a host does when its buffer size changes. */
bool setBlockLength (UridMap& urids, const LilvInstance* instance, int32_t length)
{
    const auto* interface = static_cast<const LV2_Options_Interface*> (lilv_instance_get_extension_data (instance, LV2_OPTIONS__interface));

    if (interface == nullptr)
        return false;

    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &length },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    return interface->set (instance->lv2_handle, options) == LV2_OPTIONS_SUCCESS;
}

} // namespace

int main (int argc, char** argv)
{
    return runWithPlugin (argc, argv, [] (const World& world, const LilvPlugin* plugin)
                          {
        UridMap urids;
        Instance plugin1 (world, plugin, urids, sampleRate, blockLength);

        if (! check (plugin1.isValid(), "the plug-in instantiates"))
            return 1;

        const auto signal = testSignal (static_cast<int> (plugin1.numChannels()));

        plugin1.activate();
        const auto fresh = plugin1.process (signal);
        const auto again = plugin1.process (signal);
        auto ok = check (fresh != again, "the same signal sounds different with a history (the test can tell)");

        plugin1.deactivate();
        plugin1.activate();
        ok &= check (plugin1.process (signal) == fresh, "after deactivate and activate the output is a fresh instance's");

        plugin1.process (signal);
        ok &= check (setBlockLength (urids, plugin1.get(), blockLength * 2), "the plug-in takes a new block length");
        ok &= check (plugin1.process (signal) == fresh, "after a new block length the output is a fresh instance's");

        return ok ? 0 : 1; });
}
