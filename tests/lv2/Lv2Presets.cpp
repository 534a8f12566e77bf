// lv2-presets: TESSAVORE's LV2 factory presets loaded as a host loads them, through lilv's
// state API. For each of the seven presets of a plug-in:
//   - the preset restores the table's four values (as the plug-in reports them back with
//     patch:Set), starting from values that differ from every preset's;
//   - a fresh start after loading the preset sounds exactly like a fresh start after a host set
//     the table's values as patch:Set messages.
//
//     LV2_PATH=<folder with the bundle> lv2-presets PLUGIN_URI

#include "FactoryPresets.h"

#include "Lv2TestProgram.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace tessavore::lv2host;
using namespace lv2test;

constexpr double sampleRate = 48000.0;
constexpr int signalLength = 24000;
constexpr auto parameterPrefix = "urn:quillastro:tessavore:";

using Values = std::vector<std::pair<std::string, float>>;

Values valuesOf (const tessavore::presets::FactoryPreset& preset)
{
    return { { "frequency", preset.frequencyHz },
             { "q", preset.q },
             { "parallelAmount", preset.parallelAmountPercent },
             { "saturation", preset.saturationPercent } };
}

/** Values no preset has, so that loading any preset changes all four. */
const Values startingValues { { "frequency", 5000.0f }, { "q", 6.0f }, { "parallelAmount", 90.0f }, { "saturation", 80.0f } };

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
    for (const auto& [id, value] : values)
        instance.setParameter (parameterPrefix + id, value);
}

/** Deactivates and activates the instance, so that it starts afresh, and runs the signal. */
std::vector<std::vector<float>> renderFresh (Instance& instance, const std::vector<std::vector<float>>& signal)
{
    instance.deactivate();
    instance.activate();
    return instance.process (signal);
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

            // The preset loaded into an instance that runs at other values.
            Instance loaded (world, plugin, urids, sampleRate);
            loaded.activate();
            setValues (loaded, startingValues);
            loaded.runSilence();
            loaded.restoreState (state);
            loaded.runSilence();
            lilv_state_free (state);

            const auto& reported = loaded.reportedValues();
            auto valuesMatch = reported.size() == 4;
            std::string values;

            for (const auto& [id, value] : valuesOf (preset))
            {
                const auto it = reported.find (parameterPrefix + id);
                const auto restored = it != reported.end() ? it->second : NAN;
                valuesMatch &= std::fabs (restored - value) <= 1e-5f * std::max (1.0f, std::fabs (value));
                values += " " + id + "=" + std::to_string (restored);
            }

            ok &= check (valuesMatch, "it restores the table's values:" + values);

            // The same values set by a host.
            Instance set (world, plugin, urids, sampleRate);
            set.activate();
            setValues (set, valuesOf (preset));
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
