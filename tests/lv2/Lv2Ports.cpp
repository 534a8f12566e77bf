// lv2-ports: the parameters reach the LV2 plug-in through its control ports, as every LV2 host
// sets them, and the plug-in's window works through the host as well.
//
//     LV2_PATH=<folder with the bundle> lv2-ports ports PLUGIN_URI
//         a value a host writes to a port is the parameter's value, clamped to the range; a NaN
//         leaves the parameter as it was; a port is applied when it changes, so a value set
//         elsewhere (the window) holds until the host moves the port.
//
//     LV2_PATH=<folder with the bundle> lv2-ports window PLUGIN_URI      (on an X display)
//         the plug-in's own window, instantiated as a host does (write function, port_event,
//         instance access, ui:touch), in a window of the host's: a port value the host sends
//         moves the knob, without being written back; a turn of each knob (a mouse-wheel notch,
//         sent through the X server as a user's) arrives as a write of that knob's port, inside
//         a touch.

#include "Lv2TestProgram.h"

#include <Parameters.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace tessavore::lv2host;
using namespace lv2test;
namespace parameters = tessavore::parameters;

std::optional<double> savedValue (const Instance& instance, const char* id)
{
    const auto saved = instance.savedParameterValues();
    const auto it = saved.find (id);
    return it != saved.end() ? std::optional<double> (it->second) : std::nullopt;
}

std::string text (std::optional<double> value) { return value ? std::to_string (*value) : std::string ("none"); }

bool near (std::optional<double> value, double expected) { return value && std::fabs (*value - expected) <= 1e-6 * std::max (1.0, std::fabs (expected)); }

//==============================================================================
int testPorts (const World& world, const LilvPlugin* plugin)
{
    UridMap urids;
    Instance instance (world, plugin, urids, 48000.0);

    if (! check (instance.isValid(), "the plug-in instantiates"))
        return 1;

    instance.activate();
    auto ok = true;

    // Each step writes one port and runs a block; the plug-in then holds `expected`.
    struct Step
    {
        const char* what;
        const char* id;
        float written, expected;
    };

    for (const auto& step : { Step { "a value in range is taken as it is", parameters::frequency.id, 3000.0f, 3000.0f },
                              Step { "a value above the range is clamped to its end", parameters::frequency.id, 50000.0f, 20000.0f },
                              Step { "a value below the range is clamped to its start", parameters::frequency.id, -5.0f, 20.0f },
                              Step { "the amounts take their whole range", parameters::parallelAmount.id, 100.0f, 100.0f },
                              Step { "", parameters::saturation.id, 40.0f, 40.0f },
                              Step { "Q snaps to its step", parameters::q.id, 3.14159f, 3.142f },
                              Step { "a NaN leaves the parameter as it was", parameters::q.id, NAN, 3.142f },
                              Step { "an infinity is clamped to the range's end", parameters::q.id, INFINITY, 12.0f } })
    {
        instance.setControl (step.id, step.written);
        instance.runSilence();
        const auto held = savedValue (instance, step.id);

        if (*step.what != 0)
            ok &= check (near (held, step.expected), std::string (step.what) + ": " + step.id + " written " + std::to_string (step.written) + ", held " + text (held));
        else
            ok &= check (near (held, step.expected), std::string (step.id) + " written " + std::to_string (step.written) + ", held " + text (held));
    }

    return ok ? 0 : 1;
}

//==============================================================================
/** What the window sends its host: port writes (float protocol) and touches. */
struct HostSide
{
    struct Write
    {
        uint32_t port;
        float value;
    };

    std::vector<Write> writes;
    std::vector<std::pair<uint32_t, bool>> touches;

    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        if (protocol == 0 && size == sizeof (float))
            static_cast<HostSide*> (controller)->writes.push_back ({ port, *static_cast<const float*> (buffer) });
    }

    static void touch (LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
    {
        static_cast<HostSide*> (handle)->touches.emplace_back (port, grabbed);
    }
};

int testWindow (const World& world, const LilvPlugin* plugin)
{
    // As GUI toolkits' hosts do, an X error is reported, not fatal: the window asks for
    // window-manager properties, which a bare virtual display without a window manager lacks.
    XSetErrorHandler ([] (Display*, XErrorEvent*)
                      { return 0; });
    auto* display = XOpenDisplay (nullptr);

    if (! check (display != nullptr, "an X display is there"))
        return 1;

    // The host's window, at the origin, larger than the plug-in's window at its first size.
    const auto root = DefaultRootWindow (display);
    const auto parent = XCreateSimpleWindow (display, root, 0, 0, 800, 640, 0, 0, 0);
    XMapRaised (display, parent);
    XSync (display, False);

    UridMap urids;
    Instance instance (world, plugin, urids, 48000.0);

    if (! check (instance.isValid(), "the plug-in instantiates"))
        return 1;

    instance.activate();
    instance.runSilence();

    auto* uis = lilv_plugin_get_uis (plugin);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    auto* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    auto* bundlePath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    auto* library = dlopen (binaryPath, RTLD_NOW);
    const auto descriptorFunction = library != nullptr ? reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor")) : nullptr;
    const auto* descriptor = descriptorFunction != nullptr ? descriptorFunction (0) : nullptr;

    if (! check (descriptor != nullptr && std::string (descriptor->URI) == lilv_node_as_uri (lilv_ui_get_uri (ui)), "the bundle has the window its ui.ttl names"))
        return 1;

    HostSide host;
    LV2UI_Touch touch { &host, HostSide::touch };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeature },
        parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) },
        instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.get()) },
        idleFeature { LV2_UI__idleInterface, nullptr },
        touchFeature { LV2_UI__touch, &touch };
    const LV2_Feature* features[] { &mapFeature, &parentFeature, &instanceFeature, &idleFeature, &touchFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    auto* handle = descriptor->instantiate (descriptor, lilv_node_as_uri (lilv_plugin_get_uri (plugin)), bundlePath, HostSide::write, &host, &widget, features);

    if (! check (handle != nullptr && widget != nullptr, "the window opens"))
        return 1;

    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));

    // The host's own loop: the window's events, then the host's side of each write (its port
    // takes the value, and the plug-in runs).
    const auto pump = [&] (int rounds)
    {
        for (int i = 0; i < rounds; ++i)
        {
            XSync (display, False);
            idle->idle (handle);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };

    // Until the condition holds, or 10 s have passed (a sanitizer build is slow).
    const auto pumpUntil = [&] (auto&& condition)
    {
        for (int i = 0; i < 1000 && ! condition(); ++i)
            pump (1);
    };

    const auto portOf = [&] (const char* id)
    { return *instance.portIndex (id); };

    // The host's port takes a value, and the host tells the window.
    const auto sendPortEvent = [&] (const char* id, float value)
    {
        instance.setControl (id, value);
        descriptor->port_event (handle, portOf (id), sizeof (float), 0, &value);
    };

    // As hosts do when a window opens: every control port's current value.
    for (const auto& parameter : parameters::all)
        sendPortEvent (parameter.id, *instance.control (parameter.id));

    pump (50);
    auto ok = check (host.writes.empty(), "the window writes nothing back of what the host sent (" + std::to_string (host.writes.size()) + " writes)");

    // A port value from the host moves the parameter at once, with no run() in between...
    sendPortEvent (parameters::frequency.id, 3000.0f);
    pump (5);
    ok &= check (near (savedValue (instance, parameters::frequency.id), 3000.0), "a port event of 3000 Hz sets the frequency: " + text (savedValue (instance, parameters::frequency.id)));
    ok &= check (host.writes.empty(), "and is not written back");

    // ...and its knob: a wheel notch up turns the knob from there, not from 1200 Hz.
    struct Knob
    {
        const char* id;
        int left; // the knob's column in the window at its first size, 760 x 600
        int direction; // wheel button: 4 up, 5 down
    };

    for (const auto& knob : { Knob { parameters::frequency.id, 36, 4 }, Knob { parameters::q.id, 212, 4 }, Knob { parameters::saturation.id, 388, 4 }, Knob { parameters::parallelAmount.id, 564, 5 } })
    {
        const auto before = savedValue (instance, knob.id);
        host.writes.clear();
        host.touches.clear();

        XTestFakeMotionEvent (display, -1, knob.left + 79, 136 + 79, CurrentTime);
        pump (10);
        XTestFakeButtonEvent (display, static_cast<unsigned> (knob.direction), True, CurrentTime);
        XTestFakeButtonEvent (display, static_cast<unsigned> (knob.direction), False, CurrentTime);
        pumpUntil ([&]
                   { return host.touches.size() >= 2; });
        pump (10);

        const auto port = portOf (knob.id);
        const auto written = ! host.writes.empty() && host.writes.back().port == port;
        auto onlyThisPort = true;

        for (const auto& write : host.writes)
            onlyThisPort &= write.port == port;

        const auto value = written ? host.writes.back().value : NAN;
        const auto moved = before && (knob.direction == 4 ? value > *before : value < *before);
        ok &= check (written && onlyThisPort && moved,
                     std::string ("a wheel notch on the ") + knob.id + " knob writes its port, from " + text (before) + " to " + std::to_string (value));

        const auto touched = host.touches.size() == 2 && host.touches.front() == std::pair { port, true } && host.touches.back() == std::pair { port, false };
        ok &= check (touched, std::string ("inside a touch of that port (") + std::to_string (host.touches.size()) + " touches)");

        // The host takes the write into its port; plug-in and host then agree.
        if (written)
        {
            instance.setControl (knob.id, value);
            instance.runSilence();
            ok &= check (near (savedValue (instance, knob.id), value), std::string ("after a run the plug-in holds the written ") + knob.id);
        }
    }

    descriptor->cleanup (handle);
    lilv_free (binaryPath);
    lilv_free (bundlePath);
    lilv_uis_free (uis);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";

    if (mode != "ports" && mode != "window")
    {
        std::fprintf (stderr, "usage: lv2-ports ports|window PLUGIN_URI\n");
        return 2;
    }

    char* arguments[] { argv[0], argv[2] };
    return runWithPlugin (2, arguments, mode == "ports" ? testPorts : testWindow);
}
