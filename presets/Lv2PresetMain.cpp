// tessavore-lv2-presets: adds TESSAVORE's factory presets to the built LV2 bundle, for each
// plug-in in it (stereo and mono). Each preset holds the preset's four values as port values,
// which every host applies (some apply nothing else), and beside them the state the plug-in saves
// after a host set its ports to those values. The presets go into presets.ttl and are listed in
// the bundle's manifest.ttl, where hosts find them.
//
//     tessavore-lv2-presets BUNDLE
//
// Running it again replaces the presets it wrote before.

#include "FactoryPresets.h"

#include <Lv2Host.h>
#include <Parameters.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
constexpr auto manifestMarker = "# Factory presets, added by tessavore-lv2-presets.\n";

std::string slug (const std::string& name)
{
    std::string result;

    for (const auto c : name)
        result += std::isalnum (static_cast<unsigned char> (c)) ? static_cast<char> (std::tolower (static_cast<unsigned char> (c))) : '-';

    return result;
}

/** The state a fresh instance saves at the preset's values, as Turtle; empty on failure. */
std::string presetTurtle (const tessavore::lv2host::World& world, const LilvPlugin* plugin, const tessavore::presets::FactoryPreset& preset, const std::string& presetUri)
{
    using namespace tessavore::lv2host;

    UridMap urids;
    Instance instance (world, plugin, urids, 48000.0);

    if (! instance.isValid())
        return {};

    instance.activate();

    const auto values = tessavore::presets::valuesOf (preset);
    std::vector<std::string> symbols;

    for (size_t i = 0; i < values.size(); ++i)
    {
        const std::string symbol = tessavore::parameters::all[i].id;

        if (! instance.setControl (symbol, values[i]))
            return {};

        symbols.push_back (symbol);
    }

    instance.runSilence();
    instance.deactivate();

    auto* state = instance.saveState (symbols);

    if (state == nullptr || lilv_state_get_num_properties (state) == 0)
    {
        lilv_state_free (state);
        return {};
    }

    lilv_state_set_label (state, preset.name);
    auto* text = lilv_state_to_string (world.get(), &urids.mapFeature, &urids.unmapFeature, state, presetUri.c_str(), nullptr);
    lilv_state_free (state);

    if (text == nullptr)
        return {};

    std::string result (text);
    lilv_free (text);
    return result;
}

bool readFile (const std::string& path, std::string& contents)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    contents = buffer.str();
    return static_cast<bool> (in);
}

bool writeFile (const std::string& path, const std::string& contents)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << contents;
    return static_cast<bool> (out.flush());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tessavore-lv2-presets BUNDLE\n";
        return 2;
    }

    const std::string bundle = argv[1];
    const auto manifestPath = bundle + "/manifest.ttl";
    std::string manifest;

    if (! readFile (manifestPath, manifest))
    {
        std::cerr << "tessavore-lv2-presets: no manifest.ttl in " << bundle << "\n";
        return 1;
    }

    // What an earlier run added goes; the plug-ins are read from the bundle without it.
    if (const auto marker = manifest.find (manifestMarker); marker != std::string::npos)
    {
        manifest.erase (marker);

        if (! writeFile (manifestPath, manifest))
            return 1;
    }

    const tessavore::lv2host::World world (bundle);
    const auto* plugins = lilv_world_get_all_plugins (world.get());

    if (lilv_plugins_size (plugins) == 0)
    {
        std::cerr << "tessavore-lv2-presets: no plug-in in " << bundle << "\n";
        return 1;
    }

    std::string presetsTtl, entries;

    LILV_FOREACH (plugins, i, plugins)
    {
        const auto* plugin = lilv_plugins_get (plugins, i);
        const std::string pluginUri = lilv_node_as_uri (lilv_plugin_get_uri (plugin));

        for (const auto& preset : tessavore::presets::factoryPresets)
        {
            const auto presetUri = pluginUri + ":preset:" + slug (preset.name);
            const auto turtle = presetTurtle (world, plugin, preset, presetUri);

            if (turtle.empty())
            {
                std::cerr << "tessavore-lv2-presets: " << pluginUri << " gives no state for " << preset.name << "\n";
                return 1;
            }

            presetsTtl += turtle + "\n";
            entries += "<" + presetUri + ">\n"
                                         "\ta pset:Preset ;\n"
                                         "\tlv2:appliesTo <"
                       + pluginUri + "> ;\n"
                                     "\trdfs:label \""
                       + preset.name + "\" ;\n"
                                       "\trdfs:seeAlso <presets.ttl> .\n\n";
        }

        std::cout << "wrote " << tessavore::presets::factoryPresets.size() << " presets of " << pluginUri << "\n";
    }

    if (! manifest.empty() && manifest.back() != '\n')
        manifest += '\n';

    // lilv writes the states with prefixed names but without declaring the prefixes.
    const std::string prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                                 "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                 "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

    if (! writeFile (bundle + "/presets.ttl", prefixes + presetsTtl)
        || ! writeFile (manifestPath, manifest + "\n" + manifestMarker + "\n" + entries))
    {
        std::cerr << "tessavore-lv2-presets: cannot write into " << bundle << "\n";
        return 1;
    }

    return 0;
}
