// lv2-parameters: prints the parameters an LV2 plug-in declares (patch:writable properties), the
// way hosts find them through lilv, one line each: URI, label, minimum, maximum, default.
//
//     LV2_PATH=<folder with the bundle> lv2-parameters PLUGIN_URI

#include <lilv/lilv.h>

#include <cstdio>
#include <memory>
#include <string>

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

/** The text of the one value of (subject, predicate), or "-" without one. */
std::string valueText (LilvWorld* world, const LilvNode* subject, const LilvNode* predicate)
{
    const Node value (lilv_world_get (world, subject, predicate, nullptr));
    return value != nullptr ? lilv_node_as_string (value.get()) : "-";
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

    const auto writable = uri (world.get(), "http://lv2plug.in/ns/ext/patch#writable");
    const auto label = uri (world.get(), "http://www.w3.org/2000/01/rdf-schema#label");
    const auto minimum = uri (world.get(), "http://lv2plug.in/ns/lv2core#minimum");
    const auto maximum = uri (world.get(), "http://lv2plug.in/ns/lv2core#maximum");
    const auto defaultValue = uri (world.get(), "http://lv2plug.in/ns/lv2core#default");

    auto* parameters = lilv_plugin_get_value (plugin, writable.get());

    LILV_FOREACH (nodes, i, parameters)
    {
        const auto* parameter = lilv_nodes_get (parameters, i);
        std::printf ("%s\t%s\t%s\t%s\t%s\n",
                     lilv_node_as_uri (parameter),
                     valueText (world.get(), parameter, label.get()).c_str(),
                     valueText (world.get(), parameter, minimum.get()).c_str(),
                     valueText (world.get(), parameter, maximum.get()).c_str(),
                     valueText (world.get(), parameter, defaultValue.get()).c_str());
    }

    lilv_nodes_free (parameters);
    return 0;
}
