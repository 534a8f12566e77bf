#include "cli/CommandLine.h"

#include <PluginProcessor.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tessavore::render
{
namespace
{
struct ParameterOption
{
    const char* option;
    const char* parameterId;
};

constexpr ParameterOption parameterOptions[] {
    { "--frequency", tessavore::parameters::frequency.id },
    { "--q", tessavore::parameters::q.id },
    { "--parallel", tessavore::parameters::parallelAmount.id },
    { "--saturation", tessavore::parameters::saturation.id },
};

const juce::StringArray valueOptions { "--frequency", "--q", "--parallel", "--saturation", "--block", "--bit-depth", "--meters", "--state", "--preset", "--save-state", "--plot", "--quality", "--out-dir", "--format", "--jobs", "--automation" };

// Each names one file, which several renders cannot share.
const juce::StringArray singleRenderOptions { "--meters", "--save-state", "--plot" };
const juce::StringArray batchOptions { "--format", "--jobs" };
const juce::StringArray flagOptions { "--overwrite", "--help", "-h" };

[[noreturn]] void failUsage (const juce::String& message)
{
    throw RenderFailure { ExitCode::usage, message + " (see tessavore-render --help)" };
}

/** The whole text must be one finite decimal number; "12abc", "nan" and "" are refused. */
std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();

    if (utf8.empty())
        return std::nullopt;

    errno = 0;
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

/** A whole number from lowest to highest, or a usage failure that says so. */
int parseWholeNumber (const juce::String& option, const juce::String& text, int lowest, int highest, const juce::String& unit)
{
    const auto number = parseNumber (text);

    if (! number.has_value() || ! juce::exactlyEqual (*number, std::floor (*number)) || *number < lowest || *number > highest)
        failUsage (option + " '" + text + "' is not valid: expected a whole number" + unit + " from " + juce::String (lowest) + " to " + juce::String (highest));

    return static_cast<int> (*number);
}

juce::String parseOutputExtension (const juce::String& text)
{
    const juce::StringArray extensions { "wav", "aiff", "flac", "ogg" };

    if (! extensions.contains (text.trimCharactersAtStart (".").toLowerCase()))
        failUsage ("--format '" + text + "' is not valid: expected wav, aiff, flac or ogg");

    return "." + text.trimCharactersAtStart (".").toLowerCase();
}

OutputSampleFormat parseSampleFormat (const juce::String& text)
{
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
    if (path.isEmpty())
        failUsage (option + " needs a file path, got an empty one");

    return workingDirectory.getChildFile (path);
}
} // namespace

RenderOptions parseCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    RenderOptions options;
    juce::StringArray positionals;
    juce::StringArray seen;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (! argument.startsWith ("-") || argument == "-")
        {
            positionals.add (argument);
            continue;
        }

        // "--name value" and "--name=value" both work.
        auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        const auto hasInlineValue = argument.containsChar ('=');

        if (flagOptions.contains (name))
        {
            if (hasInlineValue)
                failUsage (name + " takes no value");

            if (name == "--overwrite")
                options.overwrite = true;
            else
                options.showHelp = true;

            continue;
        }

        if (! valueOptions.contains (name))
            failUsage ("unknown option '" + name + "'; valid options are " + valueOptions.joinIntoString (", ") + ", --overwrite, --help");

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
        else if (name == "--state")
            options.stateFile = resolvePath (name, value, workingDirectory);
        else if (name == "--preset")
            options.presetFile = resolvePath (name, value, workingDirectory);
        else if (name == "--save-state")
            options.saveStateFile = resolvePath (name, value, workingDirectory);
        else if (name == "--automation")
            options.automationFile = resolvePath (name, value, workingDirectory);
        else
        {
            const auto number = parseNumber (value);

            if (! number.has_value())
                failUsage (name + " '" + value + "' is not a number");

            for (const auto& parameter : parameterOptions)
                if (name == parameter.option)
                    options.parameters.push_back ({ name, parameter.parameterId, static_cast<float> (*number) });
        }
    }

    if (options.showHelp)
        return options;

    if (options.stateFile.has_value() && options.presetFile.has_value())
        failUsage ("--state and --preset both set every value; give one of them");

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

    for (const auto& option : batchOptions)
        if (seen.contains (option))
            failUsage (option + " is for batches (--out-dir); a single render takes its format from OUTPUT");

    if (positionals.size() != 2)
        failUsage ("expected exactly two paths, INPUT and OUTPUT, got " + juce::String (positionals.size()));

    options.input = resolvePath ("INPUT", positionals[0], workingDirectory);
    options.output = resolvePath ("OUTPUT", positionals[1], workingDirectory);
    return options;
}

juce::String helpText()
{
    return juce::String (
               "Usage: tessavore-render INPUT OUTPUT [options]\n"
               "       tessavore-render --out-dir FOLDER INPUT... [options]\n"
               "\n"
               "Renders WAV, AIFF, FLAC, Ogg Vorbis or MP3 files (mono or stereo, any sample rate)\n"
               "through the TESSAVORE band-pass parallel dynamics processor, offline, block by block\n"
               "as a host would. OUTPUT's extension (.wav, .aiff, .flac, .ogg) chooses its format;\n"
               "it keeps the input's sample rate and channel count.\n"
               "\n"
               "Options:\n"
               "  --frequency HZ       band centre, 20 to 20000 Hz (default 1200)\n"
               "  --q Q                band Q, 0.2 to 12 (default 1.2)\n"
               "  --parallel PERCENT   processed band added to the input, 0 to 100 % (default 35)\n"
               "  --saturation PERCENT saturation of the processed band, 0 to 100 % (default 0)\n"
               "  --block N            samples per processing block, 1 to 65536 (default 512)\n"
               "  --bit-depth D        16, 24 or 32f (32-bit float, WAV only); default: the input's,\n"
               "                       or 24 for an Ogg Vorbis or MP3 input\n"
               "  --quality Q          Ogg Vorbis quality, 0 to 10 as oggenc's -q (default 6)\n"
               "  --meters FILE.csv    write the nine analysis values once per block as CSV\n"
               "  --state FILE         load a saved plug-in state before the options above apply\n"
               "  --preset FILE        load a VST3 preset (.vstpreset) instead, e.g. a factory preset\n"
               "  --save-state FILE    save the plug-in state (after the options) to FILE\n"
               "  --automation FILE    move parameters over time: one point a line, TIME PARAMETER VALUE\n"
               "                       (see docs/RENDER.md)\n"
               "  --plot FILE.png      draw levels, gain reduction, threshold and detector over time\n"
               "  --out-dir FOLDER     render every INPUT into FOLDER under its own name\n"
               "  --format EXT         with --out-dir: write wav, aiff, flac or ogg files instead\n"
               "  --jobs N             with --out-dir: render N files at a time (default: one per core)\n"
               "  --overwrite          replace existing output files\n"
               "  --help               show this text\n"
               "\n"
               "Values out of range are refused, never clamped. Outputs are written to a hidden\n"
               "temporary file next to them and renamed when complete.\n"
               "\n")
           + exitCodeTable;
}
} // namespace tessavore::render
