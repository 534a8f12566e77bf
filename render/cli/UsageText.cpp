// --help and the man page, both written from the option table and the exit codes, so that
// neither can fall behind the other or the parser.

#include "cli/CommandLine.h"
#include "cli/TextFormatting.h"
#include "io/OutputAudioFile.h"

namespace tessavore::render
{
namespace
{
// The forms for a single render and for a batch. The program name is left out because helpText and
// manPage each put it in front in their own markup.
const juce::StringArray usageLines { "INPUT OUTPUT [options]", "--out-dir FOLDER INPUT... [options]" };

// Each string is one paragraph without line breaks. helpText wraps it to the terminal, and manPage
// writes it as a single roff line.
juce::StringArray descriptionParagraphs()
{
    return {
        "Renders WAV, AIFF, FLAC, Ogg Vorbis or MP3 files (mono or stereo, any sample rate) through the TESSAVORE "
        "band-pass parallel dynamics processor, offline, block by block as a host would. It isolates a band, "
        "compresses it, optionally saturates it, adds it onto the whole input by the parallel amount and "
        "soft-clips the sum.",
        "OUTPUT's extension (" + writableExtensionsText() + ") chooses its format; it keeps the input's sample rate "
                                                            "and channel count. MP3 is read, not written; the encoder's delay and padding, where the file's LAME "
                                                            "header records them, are left out.",
        "Values out of range are refused, never clamped. Outputs are written to a hidden temporary file next to "
        "them and renamed when complete; an existing file is replaced only with --overwrite.",
    };
}

/** The --automation file, for the man page's section of its own (docs/RENDER.md has it too). */
juce::StringArray automationFileParagraphs()
{
    return {
        "One point a line: time, parameter ID and value, separated by commas, semicolons, tabs or spaces. From its time "
        "on, the parameter holds the value until its next point, and the point takes effect on its own sample at any "
        "--block. Blank lines, anything after #, double quotes around a column, empty columns at the end of a line "
        "and a first line time,parameter,value are ignored.",
        "Time is in seconds (1.5 or 1.5s), or in samples with the suffix smp (72000smp); the points are in time order. "
        "The parameter is frequency, q, parallelAmount or saturation; the value is in its unit and range, as for the "
        "options. A bad line is refused with its number, and nothing is written.",
    };
}

const juce::StringArray automationFileExample { "time,parameter,value", "0,parallelAmount,20", "1.5,parallelAmount,80", "72000smp,frequency,800" };

// The line breaks in the table suit only the --help column. Joined to one line, the text is filled
// by the man page reader, and roff() needs to guard just one line start.
juce::String joinedDescription (const CommandLineOption& option)
{
    return juce::String (option.description).replace ("\n", " ");
}
} // namespace

juce::String helpText()
{
    juce::String text;

    // The second form is indented by seven spaces, the length of "Usage: ", so that both program
    // names line up.
    for (int i = 0; i < usageLines.size(); ++i)
        text << (i == 0 ? "Usage: " : "       ") << "tessavore-render " << usageLines[i] << "\n";

    for (const auto& paragraph : descriptionParagraphs())
        text << "\n"
             << wrap (paragraph, 92).joinIntoString ("\n") << "\n";

    text << "\nOptions:\n";
    // Where the descriptions start. The longest lead, "  --saturation PERCENT", is 22 characters
    // and just fits with one space after it. A longer one would push its first line out of the
    // column.
    constexpr int column = 23;

    for (const auto& option : commandLineOptions())
    {
        const auto lead = "  " + juce::String (option.name) + (option.argument != nullptr ? " " + juce::String (option.argument) : juce::String());
        const auto lines = juce::StringArray::fromLines (option.description);

        // The option is written on the first line alone. "  --frequency HZ" is 16 characters,
        // padded to 22 and followed by one space, and later lines get 23 spaces.
        for (int i = 0; i < lines.size(); ++i)
            text << (i == 0 ? lead.paddedRight (' ', column - 1) + " " : juce::String::repeatedString (" ", column)) << lines[i] << "\n";
    }

    text << "\nExit codes:\n";

    for (const auto& [code, meaning] : exitCodeMeanings)
    {
        const auto lines = wrap (meaning, 90);

        // The code takes seven characters with its padding, and continuation lines are indented by
        // the same seven.
        for (int i = 0; i < lines.size(); ++i)
            text << (i == 0 ? ("  " + juce::String (static_cast<int> (code))).paddedRight (' ', 7) : juce::String ("       ")) << lines[i] << "\n";
    }

    return text << batchExitCodeRule << "\n";
}

juce::String manPage (const juce::String& version)
{
    juce::String page;
    // The literals in this function do not pass through roff(), so their minus signs are escaped
    // by hand. Text that comes from the tables or paragraph lists does go through it.
    page << ".TH TESSAVORE-RENDER 1 \"\" \"tessavore " << version << "\" \"User Commands\"\n"
         << ".SH NAME\n"
         << "tessavore\\-render \\- render audio files through the TESSAVORE band\\-pass parallel dynamics processor\n"
         << ".SH SYNOPSIS\n";

    // roff joins input lines into one paragraph, so .br is needed to start the second form on a
    // new line. .B makes only the program name bold, since the usage text is on the next input
    // line.
    for (int i = 0; i < usageLines.size(); ++i)
        page << (i > 0 ? ".br\n" : "") << ".B tessavore\\-render\n"
             << roff (usageLines[i]) << "\n";

    page << ".SH DESCRIPTION\n";

    // The section heading already starts a paragraph, so .PP goes only before the later ones.
    for (int i = 0; i < descriptionParagraphs().size(); ++i)
        page << (i > 0 ? ".PP\n" : "") << roff (descriptionParagraphs()[i]) << "\n";

    page << ".SH OPTIONS\n";

    for (const auto& option : commandLineOptions())
    {
        page << ".TP\n";

        // .BI sets its arguments in turn as bold and italic and joins them without a space. The
        // space therefore sits inside the second quoted argument, as in "\-\-q" " Q".
        if (option.argument != nullptr)
            page << ".BI \"" << roff (option.name) << "\" \" " << roff (option.argument) << "\"\n";
        else
            page << ".B \"" << roff (option.name) << "\"\n";

        page << roff (joinedDescription (option)) << "\n";
    }

    page << ".SH AUTOMATION FILE\n";

    for (int i = 0; i < automationFileParagraphs().size(); ++i)
        page << (i > 0 ? ".PP\n" : "") << roff (automationFileParagraphs()[i]) << "\n";

    // .nf turns line filling off, which keeps the example one point a line. The .fi after the loop
    // must follow, or the rest of the page would stay unfilled.
    page << ".PP\n.nf\n";

    for (const auto& line : automationFileExample)
        page << roff (line) << "\n";

    page << ".fi\n";

    page << ".SH EXIT STATUS\n";

    // .TP takes the next line, the code, as the tag and indents the meaning beside it.
    for (const auto& [code, meaning] : exitCodeMeanings)
        page << ".TP\n.B " << static_cast<int> (code) << "\n"
             << roff (meaning) << "\n";

    // The example commands are also set between .nf and .fi, because each must stay on a line of
    // its own.
    page << ".PP\n"
         << roff (batchExitCodeRule) << "\n"
         << ".SH EXAMPLES\n"
         << ".nf\n"
         << roff ("tessavore-render drums.flac drums-out.wav --frequency 2500 --q 2 --parallel 60") << "\n"
         << roff ("tessavore-render bass.wav bass-out.wav --preset \"Bass Growl\"") << "\n"
         << roff ("tessavore-render --out-dir rendered --format flac --q 2 stems/*.wav") << "\n"
         << roff ("tessavore-render vocal.wav vocal-out.wav --automation moves.csv --plot moves.png") << "\n"
         << ".fi\n"
         << ".SH SEE ALSO\n"
         << "The plug-ins are in\n.I /usr/lib/vst3/TESSAVORE.vst3\nand\n.IR /usr/lib/lv2/TESSAVORE.lv2 ;\n"
         << "the factory presets in\n.IR /usr/share/vst3/presets/quillastro/TESSAVORE/ .\n";
    return page;
}
} // namespace tessavore::render
