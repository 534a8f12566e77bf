// lv2-presets: TESSAVORE's LV2 factory presets loaded as hosts load them, through lilv's state
// API. The plug-in lists the seven presets and no other, and every preset it lists holds a value
// for each of the four parameters' ports (one without would change nothing: the host's ports
// win). For each of the seven, in an instance that runs at values no preset has:
//   - the preset's port values alone (what a host that applies nothing else sets) are exactly
//     the table's, and the plug-in then holds the table's values;
//   - the whole preset (state and port values, as Ardour and lilv's hosts restore it) does the
//     same;
//   - the preset's state alone leaves the plug-in at the host's port values: the ports win, so
//     that the plug-in and the host's controls agree;
//   - a fresh start after loading the preset sounds exactly like a fresh start after a host set
//     the table's values on the ports.
//
//     LV2_PATH=<folder with the bundle> lv2-presets PLUGIN_URI

#include "FactoryPresets.h"

#include "Lv2TestProgram.h"

#include <Parameters.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace tessavore::lv2host;
using namespace lv2test;

constexpr double sampleRate = 48000.0;
constexpr int signalLength = 24000;
using Values = std::array<float, 4>; // in host order

/** Values no preset has, so that loading any preset changes all four. */
constexpr Values startingValues { 5000.0f, 6.0f, 90.0f, 80.0f };

/** A sine sweep from 40 Hz to 12 kHz with a changing level: every preset's band sees signal. */
std::vector<std::vector<float>> testSignal (size_t channels)
{
    std::vector<std::vector<float>> signal (channels, std::vector<float> (signalLength));
    double phase = 0.0;

    for (int i = 0; i < signalLength; ++i)
    {
        const auto position = i / static_cast<double> (signalLength);
        phase += 2.0 * M_PI * 40.0 * std::pow (300.0, position) / sampleRate;
        const auto value = (0.2 + 0.6 * std::fabs (std::sin (7.0 * M_PI * position))) * std::sin (phase);

        for (size_t c = 0; c < channels; ++c)
            signal[c][static_cast<size_t> (i)] = static_cast<float> (value * (c == 0 ? 1.0 : 0.7));
    }

    return signal;
}

void setValues (Instance& instance, const Values& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        instance.setControl (tessavore::parameters::all[i].id, values[i]);
}

/** Whether the host's ports hold exactly `values`. */
bool portsHold (const Instance& instance, const Values& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (instance.control (tessavore::parameters::all[i].id) != values[i])
            return false;

    return true;
}

/** Whether the plug-in's saved state holds `values` (each saved as the float it is, in double). */
bool pluginHolds (const Instance& instance, const Values& values, std::string& found)
{
    const auto saved = instance.savedParameterValues();
    auto holds = saved.size() == values.size();
    found.clear();

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto* id = tessavore::parameters::all[i].id;
        const auto it = saved.find (id);
        const auto value = it != saved.end() ? it->second : NAN;
        holds &= std::fabs (value - values[i]) <= 1e-6 * std::max (1.0, std::fabs (value));
        found += std::string (" ") + id + "=" + std::to_string (value);
    }

    return holds;
}

/** Deactivates and activates the instance, so that it starts afresh, and runs the signal. */
std::vector<std::vector<float>> renderFresh (Instance& instance, const std::vector<std::vector<float>>& signal)
{
    instance.deactivate();
    instance.activate();
    return instance.process (signal);
}

/** The symbols of the ports whose values a preset holds. */
std::set<std::string> portSymbolsOf (const World& world, const std::string& presetUri)
{
    UridMap urids;
    auto* presetNode = lilv_new_uri (world.get(), presetUri.c_str());
    auto* state = lilv_state_new_from_world (world.get(), &urids.mapFeature, presetNode);
    lilv_node_free (presetNode);
    std::set<std::string> symbols;

    if (state != nullptr)
        lilv_state_emit_port_values (
            state, [] (const char* symbol, void* data, const void*, uint32_t, uint32_t)
            { static_cast<std::set<std::string>*> (data)->insert (symbol); },
            &symbols);

    lilv_state_free (state);
    return symbols;
}

double largestDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    double result = 0.0;

    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            result = std::max (result, std::fabs (static_cast<double> (a[c][i]) - b[c][i]));

    return result;
}

} // namespace

int main (int argc, char** argv)
{
    return runWithPlugin (argc, argv, [] (const World& world, const LilvPlugin* plugin)
                          {
        const auto presets = world.presetsOf (plugin);
        auto ok = true;
        std::vector<std::pair<std::string, std::vector<std::vector<float>>>> renders;

        std::set<std::string> parameterSymbols;

        for (const auto& parameter : tessavore::parameters::all)
            parameterSymbols.insert (parameter.id);

        ok &= check (presets.size() == tessavore::presets::factoryPresets.size(),
                     "the plug-in lists " + std::to_string (presets.size()) + " presets, the factory presets alone");

        for (const auto& [label, presetUri] : presets)
            ok &= check (portSymbolsOf (world, presetUri) == parameterSymbols, "the preset " + label + " holds the four parameters' port values");

        for (const auto& preset : tessavore::presets::factoryPresets)
        {
            const auto found = presets.find (preset.name);

            if (! check (found != presets.end(), std::string ("the plug-in has the preset ") + preset.name))
            {
                ok = false;
                continue;
            }

            UridMap urids;
            auto* presetNode = lilv_new_uri (world.get(), found->second.c_str());
            auto* state = lilv_state_new_from_world (world.get(), &urids.mapFeature, presetNode);
            lilv_node_free (presetNode);

            if (! check (state != nullptr, "lilv reads its state"))
            {
                ok = false;
                continue;
            }

            const auto& values = preset.values;
            std::string held;

            // Its port values alone, into an instance that runs at other values.
            Instance portsOnly (world, plugin, urids, sampleRate);
            portsOnly.activate();
            setValues (portsOnly, startingValues);
            portsOnly.runSilence();
            const auto applied = portsOnly.applyPortValues (state);
            portsOnly.runSilence();
            ok &= check (applied == 4 && portsHold (portsOnly, values), "its four port values are the table's");
            ok &= check (pluginHolds (portsOnly, values, held), "applied as port values alone, the plug-in holds the table's values:" + held);

            // The whole preset, as Ardour and lilv's hosts restore it.
            Instance loaded (world, plugin, urids, sampleRate);
            loaded.activate();
            setValues (loaded, startingValues);
            loaded.runSilence();
            loaded.restoreState (state);
            loaded.runSilence();
            ok &= check (portsHold (loaded, values) && pluginHolds (loaded, values, held), "restored whole, host and plug-in hold the table's values:" + held);

            // Its state alone: the host's ports, which still hold the starting values, win.
            Instance stateOnly (world, plugin, urids, sampleRate);
            stateOnly.activate();
            setValues (stateOnly, startingValues);
            stateOnly.runSilence();
            stateOnly.restoreState (state, false);
            stateOnly.runSilence();
            ok &= check (pluginHolds (stateOnly, startingValues, held), "its state alone leaves the plug-in at the host's port values:" + held);
            lilv_state_free (state);

            // The same values set by a host.
            Instance set (world, plugin, urids, sampleRate);
            set.activate();
            setValues (set, values);
            set.runSilence();

            const auto signal = testSignal (loaded.numChannels());
            const auto fromPreset = renderFresh (loaded, signal);
            const auto fromValues = renderFresh (set, signal);
            const auto difference = largestDifference (fromPreset, fromValues);
            ok &= check (difference <= 1e-6, "it sounds as the values set by a host (largest difference " + std::to_string (difference) + ")");

            renders.emplace_back (preset.name, fromPreset);
        }

        // The comparisons above mean something only if the presets sound different from each other.
        for (size_t i = 0; i < renders.size(); ++i)
            for (size_t j = i + 1; j < renders.size(); ++j)
                ok &= check (largestDifference (renders[i].second, renders[j].second) > 1e-3,
                             "the presets " + renders[i].first + " and " + renders[j].first + " sound different");

        return ok ? 0 : 1; });
}
