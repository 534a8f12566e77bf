#pragma once

#include <Lv2Host.h>

#include <cstdio>
#include <string>

/** What the LV2 test programs share: each runs as PROGRAM PLUGIN_URI, with LV2_PATH naming the
    folder of the bundle, and prints a line per check. */
namespace lv2test
{
inline bool check (bool condition, const std::string& what)
{
    std::printf ("%s: %s\n", condition ? "ok  " : "FAIL", what.c_str());
    return condition;
}

/** The program's main: finds the plug-in the command line names and runs `test` on it, which
    returns the exit code. A bad command line exits 2, a plug-in that is not there 1. */
template <typename Test>
int runWithPlugin (int argc, char** argv, Test&& test)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s PLUGIN_URI\n", argv[0]);
        return 2;
    }

    const tessavore::lv2host::World world;
    const auto* plugin = world.findPlugin (argv[1]);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "%s: no plug-in %s\n", argv[0], argv[1]);
        return 1;
    }

    return test (world, plugin);
}
} // namespace lv2test
