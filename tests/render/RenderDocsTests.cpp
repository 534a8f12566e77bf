// What the README and the manual say the renderer does, checked by running it.

#include "RenderHarness.h"

#include <FactoryPresets.h>

#include <algorithm>

namespace
{
using namespace rendertest;

// The path is relative to the source root fixed at build time, so the working directory does not
// matter. A file that cannot be opened loads as an empty string, and the searches for expected
// text then fail.
juce::String loadDoc (const char* path)
{
    return juce::File (TESSAVORE_SOURCE_DIR).getChildFile (path).loadFileAsString();
}

/** The output peak that a render's summary gives, as printed ("-2.83"). */
juce::String outputPeak (const RunResult& result)
{
    // The line must start in the first column, and the first match wins. trim() has to come before
    // the cut at the next space: the columns are padded, so the cut would otherwise return an
    // empty string.
    for (const auto& line : juce::StringArray::fromLines (result.out))
        if (line.startsWith ("output "))
            return line.fromFirstOccurrenceOf ("peak", false, false).trim().upToFirstOccurrenceOf (" ", false, false);

    return {};
}

// Splices the peaks that three renders print into whole sentences and looks for those sentences in
// both documents, so a change in the sound or in the wording fails here.
TEST (RenderDocs, TheSoftClipFiguresInTheReadmeAndManualAreWhatTheRendererDoes)
{
    const ScratchFolder folder;
    const juce::File demoSignal (TESSAVORE_DEMO_SIGNAL_PATH);
    ASSERT_TRUE (runTool (demoSignal.getFullPathName(), { (folder / "demo.wav").getFullPathName() }));

    constexpr int numSamples = 48000;
    const auto amplitude = std::pow (10.0, -6.0 / 20.0);
    juce::AudioBuffer<float> sine (1, numSamples);

    // A period of 48 samples puts sample 12 exactly on the crest, so the sampled peak equals
    // amplitude and can be compared with the curve at that one value.
    for (int i = 0; i < numSamples; ++i)
        sine.setSample (0, i, static_cast<float> (amplitude * std::sin (juce::MathConstants<double>::twoPi * i / 48.0)));

    writeAudio (folder / "sine.wav", FileType::wav, sine, 48000.0, 32);

    const auto demoInput = runRender ({ "demo.wav", "demo-p0.wav", "--parallel", "0" }, folder.get());
    const auto demoDefaults = runRender ({ "demo.wav", "demo-default.wav" }, folder.get());
    const auto sineP0 = runRender ({ "sine.wav", "sine-p0.wav", "--parallel", "0" }, folder.get());
    ASSERT_EQ (demoInput.exitCode + demoDefaults.exitCode + sineP0.exitCode, 0);
    // Two of the sentences below have the demo's input peak written into them, so it is pinned
    // here first.
    ASSERT_TRUE (demoInput.out.contains ("input       peak   -1.01 dBFS")) << demoInput.out;

    // The clipper's curve gives the same, worked out alone: tanh (0.95 x) / 0.95 at the peaks.
    const auto clippedDb = [] (double x)
    { return juce::String::formatted ("%.2f", 20.0 * std::log10 (std::tanh (0.95 * x) / 0.95)); };
    // Worked through: 0.5012 goes in, tanh (0.4761) / 0.95 gives 0.4665, and that prints as -6.62.
    EXPECT_EQ (outputPeak (sineP0), clippedDb (amplitude));

    const juce::StringArray figures {
        "a -6 dBFS sine comes out at " + outputPeak (sineP0) + " dBFS",
        "-1 dBFS peak at " + outputPeak (demoInput) + " dBFS",
        "peak drops from -1.01 to " + outputPeak (demoDefaults) + " dBFS",
    };

    for (const auto* doc : { "README.md", "docs/MANUAL.md" })
    {
        SCOPED_TRACE (doc);
        // A sentence may wrap anywhere in the document; turning each line break into one space
        // lets it still match, provided the next line is not indented.
        const auto text = loadDoc (doc).replace ("\n", " ");

        for (const auto& figure : figures)
            EXPECT_TRUE (text.contains (figure)) << "missing: " << figure;

        EXPECT_FALSE (text.containsIgnoreCase ("untouched")) << "the sum is soft-clipped: nothing passes untouched";
    }
}

/** A number in a summary line, after `label` ("saturation drive"), as printed. */
juce::String summaryValue (const RunResult& result, const juce::String& lineStart, const juce::String& label)
{
    // Unlike outputPeak, this accepts indented lines, but the start and the label must be on the
    // same line.
    for (const auto& line : juce::StringArray::fromLines (result.out))
        if (line.trimStart().startsWith (lineStart) && line.contains (label))
            return line.fromFirstOccurrenceOf (label, false, false).trim().upToFirstOccurrenceOf (" ", false, false);

    return {};
}

// A worked example named after a factory preset shows that preset's values, so that a reader who
// picks the preset in a host hears what the manual describes; its figures are the renderer's.
TEST (RenderDocs, TheManualsWorkedExamplesAreTheFactoryPresets)
{
    const auto manual = loadDoc ("docs/MANUAL.md");
    int examples = 0;

    for (const auto& line : juce::StringArray::fromLines (manual))
    {
        if (! line.startsWith ("### ") || ! line.contains ("(factory preset)"))
            continue;

        const auto name = line.fromFirstOccurrenceOf ("### ", false, false).upToFirstOccurrenceOf (" (factory preset)", false, false);
        const auto* preset = std::find_if (std::begin (tessavore::presets::factoryPresets), std::end (tessavore::presets::factoryPresets),
                                           [&] (const auto& p) { return name == p.name; });
        // Stops the test here, because preset is dereferenced below.
        ASSERT_NE (preset, std::end (tessavore::presets::factoryPresets)) << "no factory preset " << name;

        // %g drops trailing zeros and keeps six significant digits, so 60.0f prints as "60" and
        // 0.7f as "0.7", not 0.699999988.
        const auto number = [] (float value) { return juce::String::formatted ("%g", static_cast<double> (value)); };
        // The binding takes the values by position, so their order in the preset must stay
        // frequency, Q, parallel, saturation.
        const auto [frequency, q, parallel, saturation] = preset->values;
        const auto values = "Frequency " + number (frequency) + " Hz, Q " + number (q) + ", Parallel " + number (parallel) + " %, Saturation "
                            + number (saturation) + " %";
        EXPECT_EQ (line.fromFirstOccurrenceOf ("(factory preset): ", false, false), values) << line;
        EXPECT_TRUE (manual.contains ("--preset \"" + name + "\"")) << "no command renders the preset " << name;
        ++examples;
    }

    // Without this count, a manual whose headings no longer match would skip every check above and
    // pass. Adding or removing a worked example means changing it.
    EXPECT_EQ (examples, 3);

    const ScratchFolder folder;
    ASSERT_TRUE (runTool (juce::File (TESSAVORE_DEMO_SIGNAL_PATH).getFullPathName(), { (folder / "demo.wav").getFullPathName() }));
    const auto kick = runRender ({ "demo.wav", "kick.wav", "--preset", "Kick Weight" }, folder.get());
    ASSERT_EQ (kick.exitCode, 0) << kick.err;

    // The manual gives the drive to one decimal, so the printed value is rounded again; the RMS
    // figures below are compared exactly as printed. A missing label would read as 0.0.
    const auto drive = juce::String (summaryValue (kick, "target GR", "saturation drive").getDoubleValue(), 1);
    const auto text = manual.replace ("\n", " ");
    EXPECT_TRUE (text.contains ("(" + drive + " dB of drive at 15 %)")) << "drive " << drive;
    EXPECT_TRUE (text.contains ("(RMS " + summaryValue (kick, "output", "RMS") + " against " + summaryValue (kick, "input", "RMS") + " dBFS)"))
        << kick.out;
}

TEST (RenderDocs, TheManualsExamplesRunOneAfterAnother)
{
    const ScratchFolder folder;
    // These two are the only inputs provided; a command that reads another file needs an earlier
    // command to have written it.
    writeAudio (folder / "drums.wav", FileType::wav, makeBusySignal (2, 9600, 48000.0), 48000.0, 24);
    writeAudio (folder / "mix.wav", FileType::wav, makeBusySignal (2, 9600, 48000.0), 48000.0, 24);

    juce::StringArray commands;

    // Only commands that start in the first column count, and each must fit on one line, since
    // continuation lines are not joined.
    for (const auto& line : juce::StringArray::fromLines (loadDoc ("docs/MANUAL.md")))
        if (line.startsWith ("tessavore-render "))
            commands.add (line);

    ASSERT_GE (commands.size(), 4);

    // In the order a reader tries them, in one folder: each writes its own files.
    for (const auto& command : commands)
    {
        // Keeping quoted text together makes "Kick Weight" one argument, quotes included. Repeated
        // spaces leave empty tokens, which are removed before unquoting so that an argument
        // written as "" would survive.
        auto arguments = juce::StringArray::fromTokens (command.fromFirstOccurrenceOf ("tessavore-render ", false, false), true);
        arguments.removeEmptyStrings();
        for (auto& argument : arguments)
            argument = argument.unquoted(); // as the shell passes it
        const auto result = runRender (arguments, folder.get());
        EXPECT_EQ (result.exitCode, 0) << command << "\n"
                                       << result.err;
    }
}
} // namespace
