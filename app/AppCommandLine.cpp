/*
 * Turns the program's arguments into an AppOptions and writes the help text and the man page. One
 * table of options serves all three, so a new row is documented at once, but it has no effect
 * until parseCommandLine also handles its name. Arguments are taken from left to right and checked
 * before their values are stored. A mistake found here leaves by way of failUsage, which throws.
 */
#include "AppCommandLine.h"

#include <cli/TextFormatting.h>
#include <state/PresetFile.h>

namespace tessavore::app
{
namespace
{
struct Option
{
    const char* name;
    const char* argument; // nullptr for a flag
    const char* description;
};

// The one list of options: the parser knows an option by it, and --help and the man page
// describe each from it.
constexpr Option options[] {
    { "--preset", "PRESET", "start with a factory preset, by name (\"Kick Weight\"), or a VST3 preset file (.vstpreset), as tessavore-render --preset reads it" },
    { "--state", "FILE", "start with a plug-in state saved by tessavore-render --save-state (a \"VC2!\" file)" },
    { "--client-name", "NAME", "the JACK client's name (default tessavore); JACK appends a number to a name in use" },
    { "--connect-in", "PORT[,PORT]", "once running, connect these JACK ports to in_left and in_right (one port feeds both); by default nothing is connected" },
    { "--connect-out", "PORT[,PORT]", "once running, connect out_left and out_right to these JACK ports (one port takes both)" },
    { "--driver", "jack|alsa", "the audio system: by default JACK when a JACK server runs, ALSA otherwise; with jack and no server, tessavore ends at once" },
    { "--headless", nullptr, "run without a window, until SIGTERM or SIGINT" },
    { "--version", nullptr, "show the version" },
    { "--help", nullptr, "show this text (also -h)" },
};

struct ExitCodeMeaning
{
    int code;
    const char* meaning;
};

// Printed in this order by helpText and manPage. A code added to exitCodes appears in neither
// until it has a row here.
constexpr ExitCodeMeaning exitCodeMeanings[] {
    { exitCodes::success, "success: the window was closed, or SIGTERM or SIGINT arrived; the settings were saved" },
    { exitCodes::internalError, "internal error (a bug; please report it)" },
    { exitCodes::usage, "bad command line" },
    { exitCodes::badStateFile, "state or preset file missing, unreadable or malformed, or no factory preset of that name" },
    { exitCodes::noAudioDevice, "no audio device could be opened: no JACK server runs (and tessavore starts none) and ALSA has no usable device, or --driver jack without a server" },
    { exitCodes::serverStopped, "the JACK server stopped while tessavore ran; the settings were saved" },
};

const juce::String usageHint { "see tessavore --help" };

const char* const description =
    "Runs the TESSAVORE band-pass parallel dynamics processor live, as a JACK client with the ports in_left, in_right, "
    "out_left and out_right, or on an ALSA device. Its window is the plug-in's own editor, with a button to choose and "
    "set up the audio device. tessavore remembers the device settings and the four values between runs, in "
    "$XDG_CONFIG_HOME/tessavore/tessavore.settings (~/.config by default); --preset and --state replace the values "
    "remembered.";

// The parser counts on this never returning: it uses option right after the null check, and value
// right after the branch that found none.
[[noreturn]] void failUsage (const juce::String& message)
{
    throw render::RenderFailure { render::ExitCode::usage, message + " (" + usageHint + ")" };
}

const Option* findOption (const juce::String& name)
{
    for (const auto& option : options)
        if (name == option.name)
            return &option;

    return nullptr;
}

// Splits at commas and trims, so "a, b" gives two ports and "a" gives one. An empty value gives no
// tokens, "a," gives "a" and an empty one, and "a,b,c" gives three; all of these are refused.
// JackAudioDevice::connectPorts uses one port for both channels, or two in the order left, right.
juce::StringArray portList (const juce::String& option, const juce::String& value)
{
    auto ports = juce::StringArray::fromTokens (value, ",", "");
    ports.trim();

    if (ports.isEmpty() || ports.size() > 2 || ports.contains (""))
        failUsage (option + " '" + value + "' is not valid: expected one JACK port or two, separated by a comma (system:capture_1,system:capture_2)");

    return ports;
}
} // namespace

AppOptions parseCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    AppOptions result;
    // Holds the names as the table spells them, so -h followed by --help counts as a repeat.
    juce::StringArray seen;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // Only the first '=' splits: "--state=a=b" has the name --state and the value "a=b".
        // Without one, the name is the whole argument.
        const auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        const auto* option = name == "-h" ? findOption ("--help") : findOption (name);

        if (option == nullptr)
            failUsage ((argument.startsWith ("-") ? "unknown option '" + name + "'" : "unexpected argument '" + argument + "'")
                       + "; tessavore takes only options");

        if (seen.contains (option->name))
            failUsage (juce::String (option->name) + " is given more than once");

        seen.add (option->name);

        if (option->argument == nullptr)
        {
            if (argument.containsChar ('='))
                failUsage (name + " takes no value");

            result.showHelp |= name == "--help" || name == "-h";
            result.showVersion |= name == "--version";
            result.headless |= name == "--headless";
            continue;
        }

        juce::String value;

        // "--driver=alsa" carries its value, "--driver alsa" has it in the next argument. Moving i
        // forward there keeps the loop from reading the value as an option. The next argument is
        // taken even if it begins with a dash.
        if (argument.containsChar ('='))
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            failUsage (name + " needs a value");

        // --preset and --state have no branch in the chain below: they are dealt with in this
        // call.
        if (render::takeStartingStateOption (result.startingState, name, value, workingDirectory, usageHint))
            continue;

        if (name == "--client-name")
        {
            // JACK writes a port's full name as "client:port", so a ':' within the client's name
            // would blur where the port's name begins.
            if (value.trim().isEmpty() || value.containsChar (':'))
                failUsage ("--client-name '" + value + "' is not valid: expected a name without ':'");

            result.jack.clientName = value.trim();
        }
        else if (name == "--connect-in")
            result.jack.inputConnections = portList (name, value);
        else if (name == "--connect-out")
            result.jack.outputConnections = portList (name, value);
        else if (name == "--driver")
        {
            if (value == "jack")
                result.driver = Driver::jack;
            else if (value == "alsa")
                result.driver = Driver::alsa;
            else
                failUsage ("--driver '" + value + "' is not valid: expected jack or alsa");
        }
    }

    // Checked after the loop, since the two options may come in either order. A run that only
    // shows the help or the version loads no state, so the pair is let through there. Other
    // mistakes have thrown by now, even next to --help.
    if (! result.showHelp && ! result.showVersion)
        render::refuseBothStartingStates (result.startingState, usageHint);

    return result;
}

juce::String helpText()
{
    juce::String text;
    text << "Usage: tessavore [options]\n\n"
         << render::wrap (description, 92).joinIntoString ("\n") << "\n\nOptions:\n";

    // Descriptions start after 29 characters and are wrapped to 92 - 29 = 63, which keeps the page
    // as wide as the paragraph above.
    constexpr int column = 29;

    for (const auto& option : options)
    {
        const auto lead = "  " + juce::String (option.name) + (option.argument != nullptr ? " " + juce::String (option.argument) : juce::String());
        const auto lines = render::wrap (option.description, 92 - column);

        // The longest lead, "  --connect-out PORT[,PORT]", has 27 characters; padded to 28 and
        // followed by the space, it fills the 29. The space is added apart from the padding, so
        // even a longer lead would not touch its text.
        for (int i = 0; i < lines.size(); ++i)
            text << (i == 0 ? lead.paddedRight (' ', column - 1) + " " : juce::String::repeatedString (" ", column)) << lines[i] << "\n";
    }

    text << "\nFactory presets: " << render::factoryPresetNames() << "\n\nExit codes:\n";

    for (const auto& [code, meaning] : exitCodeMeanings)
    {
        // The code takes 7 characters and the text 85, which again makes 92.
        const auto lines = render::wrap (meaning, 85);

        for (int i = 0; i < lines.size(); ++i)
            text << (i == 0 ? ("  " + juce::String (code)).paddedRight (' ', 7) : juce::String ("       ")) << lines[i] << "\n";
    }

    return text;
}

// Uses the same tables as helpText but wraps nothing, because the man formatter fills the lines
// itself.
juce::String manPage (const juce::String& version)
{
    using render::roff;

    juce::String page;
    page << ".TH TESSAVORE 1 \"\" \"tessavore " << version << "\" \"User Commands\"\n"
         << ".SH NAME\n"
         << "tessavore \\- the TESSAVORE band\\-pass parallel dynamics processor, live on JACK or ALSA\n"
         << ".SH SYNOPSIS\n"
         << ".B tessavore\n[options]\n"
         << ".SH DESCRIPTION\n"
         << roff (description) << "\n"
         << ".SH OPTIONS\n";

    for (const auto& option : options)
    {
        page << ".TP\n";

        // BI sets its arguments in bold and italic by turns and joins them without a space, so the
        // space stands inside the second one: .BI "--state" " FILE".
        if (option.argument != nullptr)
            page << ".BI \"" << roff (option.name) << "\" \" " << roff (option.argument) << "\"\n";
        else
            page << ".B \"" << roff (option.name) << "\"\n";

        page << roff (option.description) << "\n";
    }

    page << ".SH FACTORY PRESETS\n"
         << roff (render::factoryPresetNames()) << "\n"
         << ".SH EXIT STATUS\n";

    for (const auto& [code, meaning] : exitCodeMeanings)
        page << ".TP\n.B " << code << "\n"
             << roff (meaning) << "\n";

    page << ".SH EXAMPLES\n"
         << ".nf\n"
         << roff ("tessavore --preset \"Vocal Presence\" --connect-in system:capture_1 --connect-out system:playback_1,system:playback_2") << "\n"
         << roff ("tessavore --headless --client-name bass-glue --state bass.state") << "\n"
         << roff ("pw-jack tessavore") << "\n"
         << ".fi\n"
         << ".SH SEE ALSO\n"
         << ".BR tessavore\\-render (1),\n"
         << ".BR jackd (1),\n"
         << ".BR jalv (1)\n";
    return page;
}
} // namespace tessavore::app
