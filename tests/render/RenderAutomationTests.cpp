// --automation through the real tessavore-render: points land on their own samples whatever the
// block size, the plot shows the automated parameters, and bad files are refused by line.

#include "RenderHarness.h"
#include "plot/TracePlot.h"

#include "editor/Palette.h"

namespace
{
using namespace rendertest;
namespace layout = tessavore::render::tracePlotLayout;

// At 48 kHz, 24000 samples last half a second, so the points written in seconds fall inside the
// signal: 0.1 s is sample 4800 and 0.25 s is sample 12000. Changing either constant moves those
// points against the ones given in samples.
constexpr double sampleRate = 48000.0;
constexpr int numSamples = 24000;

/** Parallel Amount steps between 100 % and 0 % on samples that are no multiple of any block size
    below; the other parameters move too, one in seconds, so that every column type is read. */
const char* const steppingFile = "# spreadsheet export\n"
                                 "time,parameter,value\n"
                                 "0,parallelAmount,100\n"
                                 "0,saturation,40\n"
                                 "4001smp,parallelAmount,0\n"
                                 "0.1s;frequency;3000\n"
                                 "9999smp\tparallelAmount\t100\n"
                                 "0.25 q 6   # a quarter second in\n"
                                 "15013smp, parallelAmount, 0,,\n";

/** The spans where Parallel Amount is 0: only the soft clipper acts there. */
const std::pair<int, int> dryStretches[] { { 4001, 9999 }, { 15013, numSamples } };

// The expected dry output, worked out here apart from the engine. The division by 0.95 gives a
// slope of 1 around zero, so quiet samples pass almost unchanged, while an input of 1.0 comes out
// at about 0.779.
double softClipped (double x)
{
    return std::tanh (0.95 * x) / 0.95;
}

TEST (RenderAutomation, PointsLandOnTheirSamplesAtAnyBlockSize)
{
    const ScratchFolder folder;
    const auto input = makeBusySignal (2, numSamples, sampleRate);
    // 32 bits keep the input file close enough to the buffer in memory for the 1e-6 comparison
    // below; rounding to 16 bits could alone move a sample by about 1.5e-5.
    writeAudio (folder / "in.wav", FileType::wav, input, sampleRate, 32);
    (folder / "moves.csv").replaceWithText (steppingFile);

    // Holds the output of the first pass, block size 1, which is checked against the input itself.
    // The later passes are compared with it, so a shared mistake in timing has to be caught in
    // that first pass.
    std::optional<AudioFile> first;

    // With 1, each point falls on a block start. With 64, the point at 4001 falls 33 samples into
    // a block (62 * 64 = 3968). 65536 is longer than the signal, so every point then lies within a
    // single block.
    for (const auto block : { 1, 7, 64, 512, 4096, 65536 })
    {
        SCOPED_TRACE (block);
        const auto name = "out-" + juce::String (block) + ".wav";
        // Float output keeps the writing step from adding integer rounding larger than the
        // tolerance.
        const auto result = runRender ({ "in.wav", name, "--automation", "moves.csv", "--block", juce::String (block), "--bit-depth", "32f" }, folder.get());
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.out.contains ("Parallel Amount 100 %")) << "the summary gives the values at the start: " << result.out;

        auto output = readAudio (folder / name);
        // Must stop the test here, since the loops below index up to numSamples.
        ASSERT_EQ (output.audio.getNumSamples(), numSamples);

        if (! first.has_value())
        {
            // From each 0 % point on, every sample is the soft-clipped input; the samples just
            // before it carry the band.
            for (const auto& [from, to] : dryStretches)
            {
                for (int channel = 0; channel < 2; ++channel)
                {
                    // The range includes from and excludes to: sample 4001 must already be dry,
                    // while sample 9999 belongs to the point that brings the band back.
                    for (int i = from; i < to; ++i)
                        ASSERT_NEAR (output.audio.getSample (channel, i), softClipped (input.getSample (channel, i)), 1.0e-6) << "sample " << i;

                    // The loop above would also pass if the band had been missing long before the
                    // point. This takes the largest deviation from the dry signal over the 32
                    // samples ahead of it, 3969 to 4000 for the first stretch. The maximum is used
                    // because a single sample may happen to lie close to the dry value.
                    double before = 0.0;

                    for (int i = from - 32; i < from; ++i)
                        before = std::max (before, std::abs (output.audio.getSample (channel, i) - softClipped (input.getSample (channel, i))));

                    EXPECT_GT (before, 1.0e-3) << "the samples before " << from << " carry the band";
                }
            }

            // The moved-from output is not read again: the loop goes straight on to the next block
            // size.
            first = std::move (output);
            continue;
        }

        // The engine's vector stages round a little differently over other stretches: the same
        // within a few units in the last place.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_NEAR (output.audio.getSample (channel, i), first->audio.getSample (channel, i), 1.0e-6) << "sample " << i;
    }
}

TEST (RenderAutomation, PlotShowsEachAutomatedParameterOverTime)
{
    const ScratchFolder folder;
    writeAudio (folder / "in.wav", FileType::wav, makeBusySignal (2, numSamples, sampleRate), sampleRate, 16);
    (folder / "moves.txt").replaceWithText ("0 parallelAmount 100\n0.25 parallelAmount 0\n");

    const auto result = runRender ({ "in.wav", "out.wav", "--automation", "moves.txt", "--plot", "plot.png" }, folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto image = juce::ImageFileFormat::loadFrom (folder / "plot.png");
    // A plot that is absent or unreadable gives an invalid image, and the pixel checks would have
    // nothing to look at.
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getHeight(), layout::heightWithAutomation);

    // The held value: at the top of the automation chart before the step, at the bottom after.
    const auto seconds = numSamples / sampleRate;
    // Maps time linearly onto the chart's width. With 0.5 s in total, 0.1 s lies 20 % across and
    // 0.4 s lies 80 % across, on either side of the step at 50 %.
    const auto xFor = [seconds] (double time)
    { return juce::roundToInt (layout::left + time / seconds * (layout::right - layout::left)); };
    const auto accentNear = [&image] (int x, int y)
    {
        // Accepts the curve up to two pixels above or below the expected row, so its exact
        // rounding does not matter.
        for (int dy = -2; dy <= 2; ++dy)
        {
            const auto pixel = image.getPixelAt (x, y + dy);
            const auto accent = tessavore::editor::palette::accent;

            // The channel that differs most decides, so red, green and blue must each be within 60
            // of the accent; blended edge pixels can still count. The channel values are promoted
            // to int before subtracting, so a negative difference does not wrap.
            if (std::max ({ std::abs (pixel.getRed() - accent.getRed()), std::abs (pixel.getGreen() - accent.getGreen()), std::abs (pixel.getBlue() - accent.getBlue()) }) < 60)
                return true;
        }

        return false;
    };

    EXPECT_TRUE (accentNear (xFor (0.1), layout::automationTop));
    // The negative checks matter as much as the positive ones: without them an accent-coloured
    // line along both edges of the chart would pass.
    EXPECT_FALSE (accentNear (xFor (0.1), layout::automationBottom));
    EXPECT_TRUE (accentNear (xFor (0.4), layout::automationBottom));
    EXPECT_FALSE (accentNear (xFor (0.4), layout::automationTop));
}

// The file name must stay the same as the one badFile passes to --automation.
void writeInputAndAutomation (const ScratchFolder& folder, const char* text)
{
    writeInput (folder);
    (folder / "auto.txt").replaceWithText (text);
}

BadCase badFile (const char* name, const char* text, int exitCode, juce::StringArray words)
{
    // The lambda keeps only the pointer and runs later, so text must outlive the case. The string
    // literals passed below do.
    return { name, [text] (const ScratchFolder& f)
             { writeInputAndAutomation (f, text); },
             { "in.wav", "out.wav", "--automation", "auto.txt" },
             exitCode,
             std::move (words) };
}

TEST (RenderErrors, MalformedAutomationFilesAreRefusedByLine)
{
    runBadCases ({
        badFile ("unknown parameter", "0 q 1\n0.5 parallel 50\n", 9, { "line 2", "unknown parameter 'parallel'", "parallelAmount" }),
        badFile ("value out of range", "0 q 1\n\n0.5 q 12.5\n", 3, { "line 3", "12.5", "out of range", "0.2 to 12" }),
        badFile ("negative value", "0 saturation -1\n", 3, { "line 1", "0 to 100 %" }),
        badFile ("time not a number", "# header\nsoon q 1\n", 9, { "line 2", "time 'soon' is not a number" }),
        badFile ("fractional samples", "10.5smp q 1\n", 9, { "line 1", "whole number of samples" }),
        badFile ("negative time", "-0.1 q 1\n", 9, { "line 1", "negative" }),
        badFile ("out of order", "0.5 q 1\n0.25 q 2\n", 9, { "line 2", "earlier than line 1" }),
        badFile ("out of order across units", "0.5 q 1\n100smp q 2\n", 9, { "line 2", "sample 100", "before the line above" }),
        badFile ("missing column", "0 q 1\n0.5,q\n", 9, { "line 2", "2 columns", "expected three" }),
        badFile ("extra column", "0 q 1 2\n", 9, { "line 1", "4 columns" }),
        badFile ("value not a number", "0 q high\n", 9, { "line 1", "value 'high' is not a number" }),
        { "missing file", writeInput, { "in.wav", "out.wav", "--automation", "none.txt" }, 9, { "none.txt", "does not exist" } },
    });
}
} // namespace
