#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>

namespace tessavore::lv2host
{
namespace
{
/** A lilv node, freed when it goes. */
using Node = std::unique_ptr<LilvNode, void (*) (LilvNode*)>;

Node uriNode (LilvWorld* world, const char* uri)
{
    return { lilv_new_uri (world, uri), lilv_node_free };
}
} // namespace

//==============================================================================
LV2_URID UridMap::map (const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID> (i + 1);

    uris.emplace_back (uri);
    return static_cast<LV2_URID> (uris.size());
}

const char* UridMap::unmap (LV2_URID urid) const
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

//==============================================================================
World::World() : world (lilv_world_new(), lilv_world_free)
{
    lilv_world_load_all (world.get());
}

World::World (const std::string& bundleFolder) : world (lilv_world_new(), lilv_world_free)
{
    auto path = bundleFolder;

    if (path.empty() || path.back() != '/')
        path += '/';

    const Node bundle { lilv_new_file_uri (world.get(), nullptr, path.c_str()), lilv_node_free };
    lilv_world_load_bundle (world.get(), bundle.get());
}

const LilvPlugin* World::findPlugin (const std::string& uri) const
{
    const auto node = uriNode (world.get(), uri.c_str());
    return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), node.get());
}

std::map<std::string, std::string> World::presetsOf (const LilvPlugin* plugin) const
{
    const auto presetClass = uriNode (world.get(), LV2_PRESETS__Preset);
    const auto label = uriNode (world.get(), LILV_NS_RDFS "label");
    std::map<std::string, std::string> result;

    auto* presets = lilv_plugin_get_related (plugin, presetClass.get());

    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world.get(), preset);
        const Node name { lilv_world_get (world.get(), preset, label.get(), nullptr), lilv_node_free };

        if (name != nullptr)
            result.emplace (lilv_node_as_string (name.get()), lilv_node_as_uri (preset));
    }

    lilv_nodes_free (presets);
    return result;
}

//==============================================================================
Features::Features (UridMap& urids, int32_t maximumBlockLengthIn, bool minimal)
    : maximumBlockLength (maximumBlockLengthIn),
      options { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &maximumBlockLength },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } },
      map { LV2_URID__map, &urids.mapFeature },
      unmap { LV2_URID__unmap, &urids.unmapFeature },
      optionsFeature { LV2_OPTIONS__options, options },
      bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr }
{
    list = { &map, &unmap };

    if (! minimal)
        list.insert (list.end(), { &optionsFeature, &bounded });

    list.push_back (nullptr);
}

//==============================================================================
Instance::Instance (const World& worldIn, const LilvPlugin* pluginIn, UridMap& uridsIn, double sampleRate, int blockLengthIn, bool minimal)
    : world (worldIn),
      plugin (pluginIn),
      urids (uridsIn),
      blockLength (blockLengthIn),
      features (urids, blockLength, minimal)
{
    instance = lilv_plugin_instantiate (plugin, sampleRate, features.get());

    if (instance == nullptr)
        return;

    auto* lilvWorld = world.get();
    const auto audioPort = uriNode (lilvWorld, LV2_CORE__AudioPort);
    const auto inputPort = uriNode (lilvWorld, LV2_CORE__InputPort);
    const auto atomPort = uriNode (lilvWorld, LV2_ATOM__AtomPort);
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    controls.resize (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, controls.data());

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const auto isInput = lilv_port_is_a (plugin, port, inputPort.get());

        if (lilv_port_is_a (plugin, port, audioPort.get()))
        {
            auto& buffers = isInput ? inputs : outputs;
            buffers.emplace_back (static_cast<size_t> (blockLength));
            audioPorts.push_back ({ index, isInput, buffers.size() - 1 });
        }
        else if (lilv_port_is_a (plugin, port, atomPort.get()))
        {
            lilv_instance_connect_port (instance, index, isInput ? inputSequence.get() : outputSequence.get());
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
}

Instance::~Instance()
{
    if (instance != nullptr)
        lilv_instance_free (instance);
}

void Instance::activate() { lilv_instance_activate (instance); }
void Instance::deactivate() { lilv_instance_deactivate (instance); }

void Instance::setParameter (const std::string& uri, float value)
{
    pending.emplace_back (uri, value);
}

void Instance::run (uint32_t length)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &urids.mapFeature);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inputSequence.get()), sizeof (SequenceBuffer));

    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    for (const auto& [uri, value] : pending)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map (uri.c_str()));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }

    lv2_atom_forge_pop (&forge, &sequence);
    pending.clear();

    outputSequence->header.atom = { sizeof (SequenceBuffer) - sizeof (LV2_Atom), urids.map (LV2_ATOM__Chunk) };
    if (runObserver != nullptr)
        runObserver (true);

    lilv_instance_run (instance, length);

    if (runObserver != nullptr)
        runObserver (false);

    readOutput();
}

void Instance::readOutput()
{
    const auto setType = urids.map (LV2_PATCH__Set);
    const auto propertyKey = urids.map (LV2_PATCH__property);
    const auto valueKey = urids.map (LV2_PATCH__value);
    const auto floatType = urids.map (LV2_ATOM__Float);
    const auto uridType = urids.map (LV2_ATOM__URID);
    const auto* sequence = &outputSequence->header;

    if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
        return;

    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != urids.map (LV2_ATOM__Object))
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != setType)
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, propertyKey, &property, valueKey, &value, 0);

        if (property != nullptr && property->type == uridType && value != nullptr && value->type == floatType)
            if (const auto* uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body))
                reported[uri] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
    }
}

std::vector<std::vector<float>> Instance::process (const std::vector<std::vector<float>>& signal)
{
    std::vector<std::vector<float>> result (outputs.size(), std::vector<float> (signal[0].size()));

    for (size_t start = 0; start < signal[0].size(); start += static_cast<size_t> (blockLength))
    {
        const auto length = std::min (static_cast<size_t> (blockLength), signal[0].size() - start);

        for (size_t c = 0; c < inputs.size(); ++c)
            std::copy_n (signal[c].begin() + static_cast<long> (start), length, inputs[c].begin());

        run (static_cast<uint32_t> (length));

        for (size_t c = 0; c < outputs.size(); ++c)
            std::copy_n (outputs[c].begin(), length, result[c].begin() + static_cast<long> (start));
    }

    return result;
}

void Instance::runSilence()
{
    for (auto& input : inputs)
        std::fill (input.begin(), input.end(), 0.0f);

    run (static_cast<uint32_t> (blockLength));
}

LilvState* Instance::saveState() const
{
    return lilv_state_new_from_instance (plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.get());
}

void Instance::restoreState (const LilvState* state)
{
    lilv_state_restore (state, instance, nullptr, nullptr, 0, features.get());
}
} // namespace tessavore::lv2host
