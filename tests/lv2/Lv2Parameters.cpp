// lv2-parameters: prints what an LV2 plug-in tells its host, the way hosts find it through lilv,
// tab-separated, "-" for nothing:
//   - the class hosts list it under, and its maintainer's name, homepage and e-mail;
//   - one line per input control port that is not one of the host's own (no lv2:designation):
//     symbol, name, minimum, maximum, default, unit, port properties (short names);
//   - the number of patch:writable properties, which hosts would show as parameters a second
//     time;
//   - one line per control port that is the host's own: "host", symbol, designation, port
//     properties (short names, sorted).
//
//     LV2_PATH=<folder with the bundle> lv2-parameters PLUGIN_URI

#include <lilv/lilv.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct NodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

struct WorldDeleter
{
    void operator() (LilvWorld* world) const { lilv_world_free (world); }
};

Node uri (LilvWorld* world, const char* text) { return Node (lilv_new_uri (world, text)); }

/** The part of a URI after its '#' (the whole text if there is none). */
std::string shortName (const LilvNode* node)
{
    const std::string text = lilv_node_as_string (node);
    return text.substr (text.find ('#') + 1);
}

std::string numberText (const LilvNode* node)
{
    return node != nullptr ? lilv_node_as_string (node) : "-";
}

/** A node lilv gives to the caller, as text ("-" for none), freed. */
std::string takeText (LilvNode* node)
{
    const Node owned (node);
    return numberText (owned.get());
}

/** The port's properties, by short name: sorted and comma-separated, or "-". */
std::string propertiesText (const LilvPlugin* plugin, const LilvPort* port)
{
    auto* properties = lilv_port_get_properties (plugin, port);
    std::vector<std::string> names;

    LILV_FOREACH (nodes, i, properties)
    names.push_back (shortName (lilv_nodes_get (properties, i)));

    lilv_nodes_free (properties);
    std::sort (names.begin(), names.end());
    std::string text;

    for (const auto& name : names)
        text += (text.empty() ? "" : ",") + name;

    return text.empty() ? "-" : text;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: lv2-parameters PLUGIN_URI\n");
        return 2;
    }

    const std::unique_ptr<LilvWorld, WorldDeleter> world (lilv_world_new());
    lilv_world_load_all (world.get());

    const auto pluginUri = uri (world.get(), argv[1]);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), pluginUri.get());

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "lv2-parameters: no plug-in %s\n", argv[1]);
        return 1;
    }

    // An empty IRI in the plug-in's data would resolve to the bundle's own file here.
    std::printf ("class\t%s\n", shortName (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin))).c_str());
    std::printf ("maintainer\t%s\t%s\t%s\n",
                 takeText (lilv_plugin_get_author_name (plugin)).c_str(),
                 takeText (lilv_plugin_get_author_homepage (plugin)).c_str(),
                 takeText (lilv_plugin_get_author_email (plugin)).c_str());

    const auto inputPort = uri (world.get(), LILV_URI_INPUT_PORT);
    const auto controlPort = uri (world.get(), LILV_URI_CONTROL_PORT);
    const auto designation = uri (world.get(), "http://lv2plug.in/ns/lv2core#designation");
    const auto unit = uri (world.get(), "http://lv2plug.in/ns/extensions/units#unit");
    const auto writable = uri (world.get(), "http://lv2plug.in/ns/ext/patch#writable");

    for (uint32_t index = 0; index < lilv_plugin_get_num_ports (plugin); ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);

        if (! lilv_port_is_a (plugin, port, inputPort.get()) || ! lilv_port_is_a (plugin, port, controlPort.get()))
            continue;

        auto* designations = lilv_port_get_value (plugin, port, designation.get());
        const auto designated = lilv_nodes_size (designations) > 0;
        lilv_nodes_free (designations);

        if (designated)
            continue;

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        const Node name (lilv_port_get_name (plugin, port));

        auto* units = lilv_port_get_value (plugin, port, unit.get());
        const auto unitText = lilv_nodes_size (units) > 0 ? shortName (lilv_nodes_get_first (units)) : "-";
        lilv_nodes_free (units);

        const auto propertyText = propertiesText (plugin, port);

        std::printf ("%s\t%s\t%s\t%s\t%s\t%s\t%s\n",
                     lilv_node_as_string (lilv_port_get_symbol (plugin, port)),
                     lilv_node_as_string (name.get()),
                     numberText (minimum).c_str(),
                     numberText (maximum).c_str(),
                     numberText (defaultValue).c_str(),
                     unitText.c_str(),
                     propertyText.c_str());

        for (auto* node : { defaultValue, minimum, maximum })
            lilv_node_free (node);
    }

    auto* writableProperties = lilv_plugin_get_value (plugin, writable.get());
    std::printf ("patch:writable\t%u\n", lilv_nodes_size (writableProperties));
    lilv_nodes_free (writableProperties);

    // The host's own control ports, which hosts set themselves and should keep out of their
    // dialogs.
    for (uint32_t index = 0; index < lilv_plugin_get_num_ports (plugin); ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        auto* designations = lilv_port_get_value (plugin, port, designation.get());

        if (lilv_port_is_a (plugin, port, controlPort.get()) && lilv_nodes_size (designations) > 0)
            std::printf ("host\t%s\t%s\t%s\n",
                         lilv_node_as_string (lilv_port_get_symbol (plugin, port)),
                         shortName (lilv_nodes_get_first (designations)).c_str(),
                         propertiesText (plugin, port).c_str());

        lilv_nodes_free (designations);
    }

    return 0;
}
