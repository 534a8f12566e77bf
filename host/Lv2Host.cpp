/*
 * Hosts LV2 plug-ins through lilv: it finds them and their presets, instantiates them, runs audio
 * and moves state in and out. An instance is built from a world, a plug-in found there and a URID
 * map, all of which must outlive it. Its ports stay connected to memory it owns, so setting a
 * control is a plain write that the plug-in sees in its next run. Audio goes through fixed-size
 * buffers, one block at a time. State travels through lilv, except where the saved text is decoded
 * here to read the parameter values directly.
 */
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>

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

/** The bytes of JUCE's MemoryBlock text form, in which its LV2 wrapper saves a plug-in's state:
    the byte count, a dot, then six bits a character, least significant bits first. */
std::string fromJuceBase64 (const std::string& text)
{
    // A character's position in this string is its six-bit value, so the order must stay as it is:
    // '.' is 0, 'A' is 1, '+' is 63.
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');

    if (dot == std::string::npos || dot == 0)
        return {};

    // The count before the dot fixes the result's size, and the zero fill lets the loop below set
    // only the one bits.
    std::string bytes (static_cast<size_t> (std::stoul (text.substr (0, dot))), '\0');

    // For "1.BA", 'B' is 2 and sets bit 1, then 'A' is 1 and starts at bit 6, adding 64: the
    // single byte is 66.
    for (size_t i = dot + 1, bit = 0; i < text.size(); ++i, bit += 6)
    {
        const auto digit = alphabet.find (text[i]);

        if (digit == std::string::npos)
            return {};

        // The last character can carry bits past the announced size. The bound on the byte index
        // drops them instead of writing beyond the end.
        for (size_t b = 0; b < 6 && (bit + b) / 8 < bytes.size(); ++b)
            if ((digit >> b) & 1)
                bytes[(bit + b) / 8] = static_cast<char> (bytes[(bit + b) / 8] | (1 << ((bit + b) % 8)));
    }

    return bytes;
}
} // namespace

//==============================================================================
LV2_URID UridMap::map (const char* uri)
{
    // URIDs are positions plus one, since LV2 reserves 0 for "no URID": the first URI mapped gets
    // 1. A known URI returns its earlier number, and entries are not removed, so a number keeps
    // its meaning for the life of the map.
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

    // lilv expects a bundle's URI to end in a slash, as the files inside are resolved relative to
    // it.
    if (path.empty() || path.back() != '/')
        path += '/';

    const Node bundle { lilv_new_file_uri (world.get(), nullptr, path.c_str()), lilv_node_free };
    lilv_world_load_bundle (world.get(), bundle.get());
}

const LilvPlugin* World::findPlugin (const std::string& uri) const
{
    const auto node = uriNode (world.get(), uri.c_str());
    // The plug-in belongs to the world and is not freed by the caller. The result is null if the
    // world holds no such URI.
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
        // A preset's own data, its label included, usually sits in a separate file that the
        // bundle's manifest only refers to. Without this load the label lookup below could find
        // nothing.
        lilv_world_load_resource (world.get(), preset);
        const Node name { lilv_world_get (world.get(), preset, label.get(), nullptr), lilv_node_free };

        // Presets without a label are left out, and of several with the same label the first one
        // met stays, because emplace does not overwrite.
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
    // The list points at this object's own members, and the option points at its block length, so
    // the object must stay where it was built for as long as a plug-in uses the features.
    list = { &map, &unmap };

    if (! minimal)
        list.insert (list.end(), { &optionsFeature, &bounded });

    // LV2 reads the feature array up to a null pointer, so this entry has to come last.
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

    // A failed instantiation leaves no ports connected. Callers check isValid() before using
    // anything that reaches the plug-in.
    if (instance == nullptr)
        return;

    auto* lilvWorld = world.get();
    const auto audioPort = uriNode (lilvWorld, LV2_CORE__AudioPort);
    const auto inputPort = uriNode (lilvWorld, LV2_CORE__InputPort);
    const auto atomPort = uriNode (lilvWorld, LV2_ATOM__AtomPort);
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // Sized once for all ports, before any is connected: the plug-in keeps pointers to these
    // elements, and a later resize could move them. Indexing by port number leaves unused entries
    // for audio and atom ports.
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
            // The buffer number counts within its own direction, so a plug-in's second audio input
            // has buffer 1 whatever its port index.
            audioPorts.push_back ({ index, isInput, buffers.size() - 1 });
        }
        else if (lilv_port_is_a (plugin, port, atomPort.get()))
        {
            lilv_instance_connect_port (instance, index, isInput ? inputSequence.get() : outputSequence.get());
        }
        else
        {
            // lilv reports a missing default as NaN, which must not reach the plug-in as a control
            // value.
            if (std::isnan (controls[index]))
                controls[index] = 0.0f;

            lilv_instance_connect_port (instance, index, &controls[index]);

            // Only inputs are entered here, which is what makes setControl() refuse output ports,
            // while portIndices below takes every port.
            if (isInput)
                inputControls.emplace (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), index);
        }

        portIndices.emplace (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), index);
    }

    // Audio ports are connected once all buffers exist. From here on the buffers must not be
    // resized, since the plug-in holds their addresses.
    for (const auto& audio : audioPorts)
        lilv_instance_connect_port (instance, audio.index, (audio.isInput ? inputs : outputs)[audio.buffer].data());
}

Instance::~Instance()
{
    // Freeing does not deactivate, so whoever called activate() calls deactivate() before the
    // instance goes.
    if (instance != nullptr)
        lilv_instance_free (instance);
}

void Instance::activate() { lilv_instance_activate (instance); }
void Instance::deactivate() { lilv_instance_deactivate (instance); }

bool Instance::setControl (const std::string& symbol, float value)
{
    const auto it = inputControls.find (symbol);

    if (it == inputControls.end())
        return false;

    // The value is stored as given, without clamping it to the port's range.
    controls[it->second] = value;
    return true;
}

std::optional<float> Instance::control (const std::string& symbol) const
{
    // Looks among ports of both directions, so a value the plug-in wrote to an output control port
    // can be read after a run.
    const auto it = portIndices.find (symbol);
    return it != portIndices.end() ? std::optional<float> (controls[it->second]) : std::nullopt;
}

std::optional<uint32_t> Instance::portIndex (const std::string& symbol) const
{
    const auto it = portIndices.find (symbol);
    return it != portIndices.end() ? std::optional<uint32_t> (it->second) : std::nullopt;
}

void Instance::run (uint32_t length)
{
    // An empty input sequence: everything the plug-in is told comes through its control ports.
    inputSequence->header.atom = { sizeof (LV2_Atom_Sequence_Body), urids.map (LV2_ATOM__Sequence) };
    // Both sequence headers are rewritten before each run, because the plug-in is free to
    // overwrite the output one. The body is just its 8-byte header, which means no events.
    inputSequence->header.body = { 0, 0 };
    // For an output, the host announces the room after the atom header as a chunk. The buffer is
    // 16 + 16384 = 16400 bytes, less the 8 of the atom header: 16392.
    outputSequence->header.atom = { sizeof (SequenceBuffer) - sizeof (LV2_Atom), urids.map (LV2_ATOM__Chunk) };

    if (runObserver != nullptr)
        runObserver (true);

    lilv_instance_run (instance, length);

    if (runObserver != nullptr)
        runObserver (false);
}

std::vector<std::vector<float>> Instance::process (const std::vector<std::vector<float>>& signal)
{
    // The signal needs at least as many channels as the plug-in has audio inputs, and at least one
    // in any case, since the first channel sets the length for all. The result has one channel per
    // audio output.
    std::vector<std::vector<float>> result (outputs.size(), std::vector<float> (signal[0].size()));

    for (size_t start = 0; start < signal[0].size(); start += static_cast<size_t> (blockLength))
    {
        // The last block may be shorter: 1000 frames at a block length of 256 run as three full
        // blocks and one of 232.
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

    // The output stays in the channel buffers and is overwritten by the next block. Only control
    // and state effects are of interest here.
    run (static_cast<uint32_t> (blockLength));
}

LilvState* Instance::saveState (const std::vector<std::string>& portSymbols) const
{
    struct Saving
    {
        const Instance& self;
        const std::vector<std::string>& symbols;
        LV2_URID floatType;
    } saving { *this, portSymbols, urids.map (LV2_ATOM__Float) };

    // lilv calls this for the plug-in's control ports. It captures nothing, so that it converts to
    // a C function pointer, and gets its context through userData. Returning null leaves a port
    // out of the state, which happens for symbols not asked for and for those that are not input
    // controls.
    const auto getValue = [] (const char* symbol, void* userData, uint32_t* size, uint32_t* type) -> const void*
    {
        const auto& context = *static_cast<const Saving*> (userData);

        if (std::find (context.symbols.begin(), context.symbols.end(), symbol) == context.symbols.end())
            return nullptr;

        const auto it = context.self.inputControls.find (symbol);

        if (it == context.self.inputControls.end())
            return nullptr;

        *size = sizeof (float);
        *type = context.floatType;
        return &context.self.controls[it->second];
    };

    // The context lives on this stack frame, which is enough because lilv asks for the values
    // during this call.
    return lilv_state_new_from_instance (plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr, getValue, &saving, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.get());
}

namespace
{
// Receives port values from lilv and writes them to an instance's controls. The count covers only
// values that arrived as floats and matched an input control port.
struct PortValueSetter
{
    Instance& instance;
    LV2_URID floatType;
    int count = 0;

    static void set (const char* symbol, void* userData, const void* value, uint32_t size, uint32_t type)
    {
        auto& self = *static_cast<PortValueSetter*> (userData);

        if (type == self.floatType && size == sizeof (float))
        {
            float number;
            // Copied byte by byte, as the untyped pointer promises no alignment for a float.
            std::memcpy (&number, value, sizeof number);
            self.count += self.instance.setControl (symbol, number) ? 1 : 0;
        }
    }
};
} // namespace

void Instance::restoreState (const LilvState* state, bool withPortValues)
{
    PortValueSetter setter { *this, urids.map (LV2_ATOM__Float) };
    // A null setter tells lilv to restore the plug-in's own state and skip the port values.
    lilv_state_restore (state, instance, withPortValues ? PortValueSetter::set : nullptr, &setter, 0, features.get());
}

int Instance::applyPortValues (const LilvState* state)
{
    PortValueSetter setter { *this, urids.map (LV2_ATOM__Float) };
    // Touches the host's controls only. The plug-in notices the new values when it next runs.
    lilv_state_emit_port_values (state, PortValueSetter::set, &setter);
    return setter.count;
}

std::map<std::string, double> Instance::savedParameterValues() const
{
    // Calls the plug-in's state interface directly, so that the stored text arrives here without a
    // lilv state in between.
    const auto* interface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    if (interface == nullptr)
        return {};

    struct Store
    {
        LV2_URID stringType;
        std::string text;

        static LV2_State_Status store (LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t type, uint32_t)
        {
            auto& self = *static_cast<Store*> (handle);

            // An LV2 string's size includes its terminator, which strnlen leaves off. A later
            // string property replaces an earlier one, and other types are accepted but ignored,
            // so the plug-in's save carries on.
            if (type == self.stringType)
                self.text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));

            return LV2_STATE_SUCCESS;
        }
    } store { urids.map (LV2_ATOM__String), {} };

    interface->save (lilv_instance_get_handle (instance), Store::store, &store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.get());

    // The state is the processor's saved blob: a header, then one line of XML with a PARAM
    // element per parameter.
    const auto blob = fromJuceBase64 (store.text);
    // Searching the blob skips its header bytes. The pattern needs id directly followed by value:
    // <PARAM id="mix" value="0.5" yields "mix" with 0.5. Text is taken as written, without
    // resolving XML escapes.
    const std::regex param (R"re(<PARAM id="([^"]*)" value="([^"]*)")re");
    std::map<std::string, double> result;

    for (std::sregex_iterator it (blob.begin(), blob.end(), param), end; it != end; ++it)
        result[(*it)[1]] = std::stod ((*it)[2]);

    return result;
}
} // namespace tessavore::lv2host
