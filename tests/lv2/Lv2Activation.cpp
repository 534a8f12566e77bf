// lv2-activation: a minimal LV2 host (lilv) that runs TESSAVORE's LV2 plug-ins and checks that an
// instance starts afresh when the host activates it again, and when the host gives it a new block
// length, as LV2 asks and as the VST3 build does on activation and on a new processing setup.
//
//     LV2_PATH=<folder with the bundle> lv2-activation PLUGIN_URI
//
// For each case the instance first processes the test signal once, so that its filters and
// dynamics hold a history; then, after the host's call, the same signal must come out exactly
// as from a fresh activation. Exit code 0 when both cases hold.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockLength = 256;
constexpr int signalLength = 48000;

/** URIs to numbers and back, as the host's urid:map feature. */
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);

        uris.emplace_back (uri);
        return static_cast<LV2_URID> (uris.size());
    }

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri)
                           { return static_cast<UridMap*> (handle)->map (uri); } };

private:
    std::vector<std::string> uris;
};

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

struct Host
{
    UridMap urids;
    int32_t maximumBlockLength = blockLength;
    LV2_Options_Option options[2] {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &maximumBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedBlockLength { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[4] { &mapFeature, &optionsFeature, &boundedBlockLength, nullptr };
};

/** One instance with every port connected: audio to channel buffers, the atom ports to an empty
    input sequence and an output buffer, the control ports to their defaults. */
class Instance
{
public:
    Instance (LilvWorld* world, const LilvPlugin* plugin, Host& hostToUse) : host (hostToUse)
    {
        instance = lilv_plugin_instantiate (plugin, sampleRate, host.features);

        if (instance == nullptr)
            return;

        const auto audioPort = lilv_new_uri (world, LV2_CORE__AudioPort);
        const auto inputPort = lilv_new_uri (world, LV2_CORE__InputPort);
        const auto atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        controls.resize (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, controls.data());

        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);
            const auto isInput = lilv_port_is_a (plugin, port, inputPort);

            if (lilv_port_is_a (plugin, port, audioPort))
            {
                auto& buffers = isInput ? inputs : outputs;
                buffers.emplace_back (blockLength);
                audioPorts.push_back ({ index, isInput, buffers.size() - 1 });
            }
            else if (lilv_port_is_a (plugin, port, atomPort))
            {
                lilv_instance_connect_port (instance, index, isInput ? static_cast<void*> (&inputSequence) : static_cast<void*> (&outputSequence));
            }
            else
            {
                if (std::isnan (controls[index]))
                    controls[index] = 0.0f;

                lilv_instance_connect_port (instance, index, &controls[index]);
            }
        }

        for (const auto& audio : audioPorts)
            lilv_instance_connect_port (instance, audio.index, (audio.isInput ? inputs : outputs)[audio.buffer].data());

        lilv_node_free (audioPort);
        lilv_node_free (inputPort);
        lilv_node_free (atomPort);
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool isValid() const { return instance != nullptr; }
    size_t numChannels() const { return inputs.size(); }

    /** The signal through the plug-in, block by block. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& signal)
    {
        std::vector<std::vector<float>> result (outputs.size(), std::vector<float> (signal[0].size()));

        for (size_t start = 0; start < signal[0].size(); start += blockLength)
        {
            const auto length = std::min<size_t> (blockLength, signal[0].size() - start);

            for (size_t c = 0; c < inputs.size(); ++c)
                std::copy_n (signal[c].begin() + static_cast<long> (start), length, inputs[c].begin());

            inputSequence.atom = { sizeof (LV2_Atom_Sequence_Body), host.urids.map (LV2_ATOM__Sequence) };
            inputSequence.body = { 0, 0 };
            outputSequence.header.atom = { sizeof (outputSequence) - sizeof (LV2_Atom), host.urids.map (LV2_ATOM__Chunk) };
            lilv_instance_run (instance, static_cast<uint32_t> (length));

            for (size_t c = 0; c < outputs.size(); ++c)
                std::copy_n (outputs[c].begin(), length, result[c].begin() + static_cast<long> (start));
        }

        return result;
    }

    LilvInstance* instance = nullptr;

private:
    struct AudioPort
    {
        uint32_t index;
        bool isInput;
        size_t buffer;
    };

    Host& host;
    std::vector<float> controls;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<AudioPort> audioPorts;
    LV2_Atom_Sequence inputSequence {};

    struct alignas (8) OutputSequence
    {
        LV2_Atom_Sequence header;
        char space[16384];
    } outputSequence {};
};

/** Sets the block length options, as a host does when its buffer size changes. */
bool setBlockLength (Host& host, const LilvInstance* instance, int32_t length)
{
    const auto* interface = static_cast<const LV2_Options_Interface*> (lilv_instance_get_extension_data (instance, LV2_OPTIONS__interface));

    if (interface == nullptr)
        return false;

    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, host.urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), host.urids.map (LV2_ATOM__Int), &length },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    return interface->set (instance->lv2_handle, options) == LV2_OPTIONS_SUCCESS;
}

bool check (bool condition, const char* what)
{
    std::printf ("%s: %s\n", condition ? "ok  " : "FAIL", what);
    return condition;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: lv2-activation PLUGIN_URI\n");
        return 2;
    }

    std::unique_ptr<LilvWorld, void (*) (LilvWorld*)> world (lilv_world_new(), lilv_world_free);
    lilv_world_load_all (world.get());
    auto* uri = lilv_new_uri (world.get(), argv[1]);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri);
    lilv_node_free (uri);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "lv2-activation: no plug-in %s\n", argv[1]);
        return 1;
    }

    Host host;
    Instance plugin1 (world.get(), plugin, host);

    if (! check (plugin1.isValid(), "the plug-in instantiates"))
        return 1;

    const auto signal = testSignal (static_cast<int> (plugin1.numChannels()));

    lilv_instance_activate (plugin1.instance);
    const auto fresh = plugin1.process (signal);
    const auto again = plugin1.process (signal);
    auto ok = check (fresh != again, "the same signal sounds different with a history (the test can tell)");

    lilv_instance_deactivate (plugin1.instance);
    lilv_instance_activate (plugin1.instance);
    ok &= check (plugin1.process (signal) == fresh, "after deactivate and activate the output is a fresh instance's");

    plugin1.process (signal);
    ok &= check (setBlockLength (host, plugin1.instance, blockLength * 2), "the plug-in takes a new block length");
    ok &= check (plugin1.process (signal) == fresh, "after a new block length the output is a fresh instance's");

    return ok ? 0 : 1;
}
