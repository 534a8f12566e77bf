/*
 * Turns the argument list into a RenderOptions, or throws a usage failure on a mistake. The loop
 * in parseCommandLine sorts each argument into a path, a flag or an option with a value, using
 * optionTable to tell the last two apart. Values are converted and checked as they are read, while
 * rules that span several arguments wait until the loop is done, because options and paths may
 * come in any order. The presence of --out-dir then decides between a batch, where each path is an
 * input, and a single render, which needs exactly INPUT and OUTPUT.
 */
#include "cli/CommandLine.h"

#include "core/NumberText.h"

#include "state/StartingState.h"

#include <PluginProcessor.h>

#include <cmath>

namespace tessavore::render
{
// The one list of options: the parser knows an option by it, and --help and the man page
// describe each from it. A new option gets its row here and its branch in parseCommandLine.
// Descriptions are wrapped for --help; the man page joins their lines.
namespace
{
/** A parameter option's description: what it sets, then its range, unit and default as the
    parameter's facts give them. */
juce::String describeParameter (const char* what, const tessavore::ParameterSpec& parameter)
{
    // The numbers come from the parameter's own spec, so a changed range or default shows up in
    // the help text without an edit here.
    return juce::String (what) + ", " + rangeText (parameter) + " (default " + formatNumber (parameter.defaultValue) + ")";
}

// A null argument is what makes a row a flag. isValueOption and isFlagOption read it, so adding or
// removing an argument also changes whether the parser takes the next word as a value. The order
// of the rows is the order in which the options are listed.
const CommandLineOption optionTable[] {
    { "--frequency", "HZ", describeParameter ("band centre", tessavore::parameters::frequency) },
    { "--q", "Q", describeParameter ("band Q", tessavore::parameters::q) },
    { "--parallel", "PERCENT", describeParameter ("processed band added to the input", tessavore::parameters::parallelAmount) },
    { "--saturation", "PERCENT", describeParameter ("saturation of the processed band", tessavore::parameters::saturation) },
    { "--block", "N", "samples per processing block, 1 to 65536 (default 512)" },
    { "--bit-depth", "D", "16, 24 or 32f (32-bit float, WAV only); default: the input's, or 24\n"
                          "for an Ogg Vorbis or MP3 input and where the output's format cannot\n"
                          "hold the input's (a 32-bit float or 8-bit input into FLAC)" },
    { "--quality", "Q", "Ogg Vorbis quality, 0 to 10 as oggenc's -q (default 6)" },
    { "--meters", "FILE.csv", "write the nine analysis values once per block as CSV" },
    { "--state", "FILE", "load a saved plug-in state before the options above apply" },
    { "--preset", "PRESET", "load a factory preset by name (\"Kick Weight\") or a VST3 preset\n"
                            "file (.vstpreset) instead; the options above apply on top" },
    { "--save-state", "FILE", "save the plug-in state (after the options) to FILE" },
    { "--automation", "FILE", "move parameters over time: one point a line, TIME PARAMETER VALUE,\n"
                              "each value holding until the parameter's next point (see the\n"
                              "automation file format in docs/RENDER.md)" },
    { "--plot", "FILE.png", "draw levels, gain reduction, threshold and detector over time" },
    { "--out-dir", "FOLDER", "render every INPUT into FOLDER under its own name; a missing\n"
                             "FOLDER is created (not its parents)" },
    { "--format", "EXT", "with --out-dir: write wav, aiff, flac or ogg files instead" },
    { "--jobs", "N", "with --out-dir: render N files at a time (default: one per core)" },
    { "--overwrite", nullptr, "replace existing output files" },
    { "--help", nullptr, "show this text (also -h)" },
    { endOfOptions, nullptr, "end of the options: every argument after it is a path, even one\n"
                             "that starts with -" },
};
} // namespace

// The span points into the static table and copies nothing.
juce::Span<const CommandLineOption> commandLineOptions()
{
    return optionTable;
}

// The match is exact and case-sensitive: "--q" is found, "--Q" is not. The name must come without
// its "=value" part, which parseCommandLine cuts off first.
const CommandLineOption* findOption (const juce::String& name)
{
    for (const auto& option : optionTable)
        if (name == option.name)
            return &option;

    return nullptr;
}

namespace
{
struct ParameterOption
{
    const char* option;
    const char* parameterId;
};

// The last branch of parseCommandLine looks up the parameter ID here. A numeric option without an
// entry would be parsed as a number and then add no request.
constexpr ParameterOption parameterOptions[] {
    { "--frequency", tessavore::parameters::frequency.id },
    { "--q", tessavore::parameters::q.id },
    { "--parallel", tessavore::parameters::parallelAmount.id },
    { "--saturation", tessavore::parameters::saturation.id },
};

// Each names one file, which several renders cannot share.
const juce::StringArray singleRenderOptions { "--meters", "--save-state", "--plot" };

bool isValueOption (const juce::String& name)
{
    const auto* option = findOption (name);
    return option != nullptr && option->argument != nullptr;
}

// "-h" has no row of its own, so it is named here. The "--" row has a null argument too but is not
// a flag, and has to be left out.
bool isFlagOption (const juce::String& name)
{
    const auto* option = findOption (name);
    return name == "-h" || (option != nullptr && option->argument == nullptr && name != endOfOptions);
}

// "--" is skipped because the message that uses this list explains it separately.
juce::String validOptionsText()
{
    juce::StringArray names;

    for (const auto& option : optionTable)
        if (juce::String (option.name) != endOfOptions)
            names.add (option.name);

    return names.joinIntoString (", ");
}

const juce::String usageHint { "see tessavore-render --help" };

// Being noreturn lets callers treat a failed check as the end of the path: parseSampleFormat needs
// no final return, and parseWholeNumber may dereference its number after the test.
[[noreturn]] void failUsage (const juce::String& message)
{
    throw RenderFailure { ExitCode::usage, message + " (" + usageHint + ")" };
}

/** A whole number from lowest to highest, or a usage failure that says so. */
int parseWholeNumber (const juce::String& option, const juce::String& text, int lowest, int highest, const juce::String& unit)
{
    const auto number = parseNumber (text);

    // The test for a value comes first, since the others dereference it. Text is judged by its
    // numeric value, so for --block "512.0" and "1e3" pass as 512 and 1000, while "512.5" fails
    // because its floor is 512.
    if (! number.has_value() || ! juce::exactlyEqual (*number, std::floor (*number)) || *number < lowest || *number > highest)
        failUsage (option + " '" + text + "' is not valid: expected a whole number" + unit + " from " + juce::String (lowest) + " to " + juce::String (highest));

    // The range check above has already bounded the value by two ints, so the cast cannot
    // overflow.
    return static_cast<int> (*number);
}

juce::String parseOutputExtension (const juce::String& text)
{
    const juce::StringArray extensions { "wav", "aiff", "flac", "ogg" };

    // Leading dots and letter case are ignored, so "flac", ".flac" and ".FLAC" all give ".flac".
    // The result carries the dot.
    if (! extensions.contains (text.trimCharactersAtStart (".").toLowerCase()))
        failUsage ("--format '" + text + "' is not valid: expected wav, aiff, flac or ogg");

    return "." + text.trimCharactersAtStart (".").toLowerCase();
}

OutputSampleFormat parseSampleFormat (const juce::String& text)
{
    // The text must match exactly. "32" is refused, because the 32-bit choice is float and has to
    // be asked for as "32f".
    if (text == "16")
        return OutputSampleFormat::int16;
    if (text == "24")
        return OutputSampleFormat::int24;
    if (text == "32f")
        return OutputSampleFormat::float32;

    failUsage ("--bit-depth '" + text + "' is not valid: expected 16, 24 or 32f");
}

juce::File resolvePath (const juce::String& option, const juce::String& path, const juce::File& workingDirectory)
{
    // An empty path would resolve to the working directory itself, so it is refused before
    // getChildFile sees it. An absolute path is taken as it is and ignores workingDirectory.
    if (path.isEmpty())
        failUsage (option + " needs a file path, got an empty one");

    return workingDirectory.getChildFile (path);
}
} // namespace

RenderOptions parseCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    RenderOptions options;
    juce::StringArray positionals;
    // Names of the value options met so far. It catches repeats inside the loop and afterwards
    // tells whether an option was given at all, which a default value in options could not show.
    juce::StringArray seen;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (argument == endOfOptions)
        {
            // Takes the rest as paths without looking at them, which is how a file named "--q" can
            // be passed.
            for (++i; i < arguments.size(); ++i)
                positionals.add (arguments[i]);

            break;
        }

        // A lone "-" counts as a path of that name, not as an option or as standard input.
        if (! argument.startsWith ("-") || argument == "-")
        {
            positionals.add (argument);
            continue;
        }

        // "--name value" and "--name=value" both work.
        auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        // An "=" in a path does no harm here, because arguments without a leading "-" were taken
        // as paths above.
        const auto hasInlineValue = argument.containsChar ('=');

        if (isFlagOption (name))
        {
            // "--overwrite=no" is an error rather than being read as a plain --overwrite.
            if (hasInlineValue)
                failUsage (name + " takes no value");

            // Anything but --overwrite lands in the help branch, so a new flag needs its own test
            // here. Flags skip the repeat check below and may be given twice.
            if (name == "--overwrite")
                options.overwrite = true;
            else
                options.showHelp = true;

            continue;
        }

        if (! isValueOption (name))
            failUsage ("unknown option '" + name + "'; valid options are " + validOptionsText()
                       + " (a path that starts with - goes after --)");

        // Both spellings share one name, so "--q 2 --q=3" is refused instead of letting the last
        // value win.
        if (seen.contains (name))
            failUsage (name + " is given more than once");

        seen.add (name);

        juce::String value;

        if (hasInlineValue)
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            failUsage (name + " needs a value");

        // This helper sees each value first, and true means it has dealt with it. --state and
        // --preset have no branch of their own below.
        if (takeStartingStateOption (options.startingState, name, value, workingDirectory, usageHint))
            continue;

        if (name == "--block")
            options.blockSize = parseWholeNumber (name, value, 1, maximumBlockSize, " of samples");
        else if (name == "--quality")
            options.oggQuality = parseWholeNumber (name, value, 0, 10, "");
        else if (name == "--jobs")
            options.jobs = parseWholeNumber (name, value, 1, maximumJobs, "");
        else if (name == "--format")
            options.outputExtension = parseOutputExtension (value);
        else if (name == "--out-dir")
            options.outputFolder = resolvePath (name, value, workingDirectory);
        else if (name == "--plot")
        {
            options.plotFile = resolvePath (name, value, workingDirectory);

            if (! options.plotFile->hasFileExtension ("png"))
                failUsage ("--plot '" + value + "' must end in .png: the plot is a PNG image");
        }
        else if (name == "--bit-depth")
            options.sampleFormat = parseSampleFormat (value);
        else if (name == "--meters")
            options.metersFile = resolvePath (name, value, workingDirectory);
        else if (name == "--save-state")
            options.saveStateFile = resolvePath (name, value, workingDirectory);
        else if (name == "--automation")
            options.automationFile = resolvePath (name, value, workingDirectory);
        else
        {
            // Only the number's form is checked here. Its range is tested against the parameter
            // itself in checkParameterRequests, once a processor exists.
            const auto number = parseNumber (value);

            if (! number.has_value())
                failUsage (name + " '" + value + "' is not a number");

            for (const auto& parameter : parameterOptions)
                if (name == parameter.option)
                    options.parameters.push_back ({ name, parameter.parameterId, static_cast<float> (*number) });
        }
    }

    // Help needs no paths, so it returns before the checks for completeness. A mistake inside the
    // loop still comes first: "--help --bogus" fails.
    if (options.showHelp)
        return options;

    // This has to wait for the end of the loop, since the two options can come in either order.
    refuseBothStartingStates (options.startingState, usageHint);

    // In a batch, options.input and options.output are left unset and the paths go to
    // options.inputs in the order given.
    if (options.outputFolder.has_value())
    {
        for (const auto& option : singleRenderOptions)
            if (seen.contains (option))
                failUsage (option + " names one file and cannot be used with --out-dir");

        if (positionals.isEmpty())
            failUsage ("--out-dir needs at least one INPUT");

        for (const auto& path : positionals)
            options.inputs.push_back (resolvePath ("INPUT", path, workingDirectory));

        return options;
    }

    // These two options have no effect on a single render, so they are refused rather than
    // ignored.
    if (seen.contains ("--jobs"))
        failUsage ("--jobs renders several files at a time and needs --out-dir FOLDER; a single render (INPUT OUTPUT) runs one file");

    if (seen.contains ("--format"))
        failUsage ("--format chooses the format of a batch's outputs and needs --out-dir FOLDER; a single render takes its format from OUTPUT's extension (out.flac)");

    // Stops a shell pattern that expands to three files from being read as an input, an output and
    // a leftover.
    if (positionals.size() != 2)
        failUsage ("expected exactly two paths, INPUT and OUTPUT, got " + juce::String (positionals.size()));

    options.input = resolvePath ("INPUT", positionals[0], workingDirectory);
    options.output = resolvePath ("OUTPUT", positionals[1], workingDirectory);
    return options;
}

} // namespace tessavore::render
