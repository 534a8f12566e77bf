// What the README and the manual say the renderer does, checked by running it.

#include "RenderHarness.h"

namespace
{
using namespace rendertest;

juce::String loadDoc (const char* path)
{
    return juce::File (TESSAVORE_SOURCE_DIR).getChildFile (path).loadFileAsString();
}

/** The output peak that a render's summary gives, as printed ("-2.83"). */
juce::String outputPeak (const RunResult& result)
{
    for (const auto& line : juce::StringArray::fromLines (result.out))
        if (line.startsWith ("output "))
            return line.fromFirstOccurrenceOf ("peak", false, false).trim().upToFirstOccurrenceOf (" ", false, false);

    return {};
}

TEST (RenderDocs, TheSoftClipFiguresInTheReadmeAndManualAreWhatTheRendererDoes)
{
    const ScratchFolder folder;
    const juce::File demoSignal (TESSAVORE_DEMO_SIGNAL_PATH);
    ASSERT_TRUE (runTool (demoSignal.getFullPathName(), { (folder / "demo.wav").getFullPathName() }));

    constexpr int numSamples = 48000;
    const auto amplitude = std::pow (10.0, -6.0 / 20.0);
    juce::AudioBuffer<float> sine (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        sine.setSample (0, i, static_cast<float> (amplitude * std::sin (juce::MathConstants<double>::twoPi * i / 48.0)));

    writeAudio (folder / "sine.wav", FileType::wav, sine, 48000.0, 32);

    const auto demoInput = runRender ({ "demo.wav", "demo-p0.wav", "--parallel", "0" }, folder.get());
    const auto demoDefaults = runRender ({ "demo.wav", "demo-default.wav" }, folder.get());
    const auto sineP0 = runRender ({ "sine.wav", "sine-p0.wav", "--parallel", "0" }, folder.get());
    ASSERT_EQ (demoInput.exitCode + demoDefaults.exitCode + sineP0.exitCode, 0);
    ASSERT_TRUE (demoInput.out.contains ("input       peak   -1.01 dBFS")) << demoInput.out;

    // The clipper's curve gives the same, worked out alone: tanh (0.95 x) / 0.95 at the peaks.
    const auto clippedDb = [] (double x)
    { return juce::String::formatted ("%.2f", 20.0 * std::log10 (std::tanh (0.95 * x) / 0.95)); };
    EXPECT_EQ (outputPeak (sineP0), clippedDb (amplitude));

    const juce::StringArray figures {
        "a -6 dBFS sine comes out at " + outputPeak (sineP0) + " dBFS",
        "-1 dBFS peak at " + outputPeak (demoInput) + " dBFS",
        "peak drops from -1.01 to " + outputPeak (demoDefaults) + " dBFS",
    };

    for (const auto* doc : { "README.md", "docs/MANUAL.md" })
    {
        SCOPED_TRACE (doc);
        const auto text = loadDoc (doc).replace ("\n", " ");

        for (const auto& figure : figures)
            EXPECT_TRUE (text.contains (figure)) << "missing: " << figure;

        EXPECT_FALSE (text.containsIgnoreCase ("untouched")) << "the sum is soft-clipped: nothing passes untouched";
    }
}

TEST (RenderDocs, TheManualsExamplesRunOneAfterAnother)
{
    const ScratchFolder folder;
    writeAudio (folder / "drums.wav", FileType::wav, makeBusySignal (2, 9600, 48000.0), 48000.0, 24);
    writeAudio (folder / "mix.wav", FileType::wav, makeBusySignal (2, 9600, 48000.0), 48000.0, 24);

    juce::StringArray commands;

    for (const auto& line : juce::StringArray::fromLines (loadDoc ("docs/MANUAL.md")))
        if (line.startsWith ("tessavore-render "))
            commands.add (line);

    ASSERT_GE (commands.size(), 4);

    // In the order a reader tries them, in one folder: each writes its own files.
    for (const auto& command : commands)
    {
        auto arguments = juce::StringArray::fromTokens (command.fromFirstOccurrenceOf ("tessavore-render ", false, false), true);
        arguments.removeEmptyStrings();
        const auto result = runRender (arguments, folder.get());
        EXPECT_EQ (result.exitCode, 0) << command << "\n"
                                       << result.err;
    }
}
} // namespace
