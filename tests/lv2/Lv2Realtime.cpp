// lv2-realtime: the LV2 plug-in's run() never allocates, in a host that announces its block
// length and in one that gives no options and runs blocks longer than the plug-in's default
// maximum, which the plug-in processes in pieces. Every allocation in this program and in the
// bundle it loads is counted while a run() is under way, parameter changes included.
//
//     LV2_PATH=<folder with the bundle> lv2-realtime PLUGIN_URI

#include "AllocationCounter.h"

#include "Lv2TestProgram.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace tessavore::lv2host;
using namespace lv2test;

std::vector<std::vector<float>> testSignal (size_t channels, size_t length)
{
    std::vector<std::vector<float>> signal (channels, std::vector<float> (length));

    for (size_t i = 0; i < length; ++i)
        for (size_t c = 0; c < channels; ++c)
            signal[c][i] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 1000.0 * static_cast<double> (i) / 48000.0));

    return signal;
}
} // namespace

int main (int argc, char** argv)
{
    return runWithPlugin (argc, argv, [] (const World& world, const LilvPlugin* plugin)
                          {
        auto ok = true;

        struct Host
        {
            const char* name;
            int blockLength;
            bool minimal;
        };

        for (const auto& host : { Host { "a host that announces 256-frame blocks", 256, false },
                                  Host { "a host without options, in 10000-frame blocks", 10000, true } })
        {
            UridMap urids;

            // The counter must see the bundle's own allocations: making an instance has plenty.
            allocations = 0;
            counting = true;
            Instance instance (world, plugin, urids, 48000.0, host.blockLength, host.minimal);
            counting = false;

            if (! check (instance.isValid() && allocations > 0, std::string ("the counter sees the bundle's allocations, ") + host.name))
                return 1;

            const auto signal = testSignal (instance.numChannels(), 48000);
            instance.activate();
            instance.setControl ("frequency", 900.0f);
            instance.process (signal);

            instance.runObserver = [] (bool running)
            { counting = running; };
            allocations = 0;
            instance.setControl ("frequency", 1500.0f);
            instance.setControl ("saturation", 40.0f);
            const auto output = instance.process (signal);
            instance.runObserver = nullptr;

            ok &= check (allocations == 0, "no allocation in run(), " + std::string (host.name) + " (" + std::to_string (allocations.load()) + ")");
            ok &= check (output[0][47999] != 0.0f, "the plug-in processed the signal");
            instance.deactivate();
        }

        return ok ? 0 : 1; });
}
