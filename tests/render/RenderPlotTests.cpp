// --plot through the real tessavore-render: the PNG is read back and checked where its axes and
// traces must be, for a programme whose levels are known in closed form.

#include "RenderHarness.h"
#include "plot/TracePlot.h"

#include "editor/Palette.h"

namespace
{
using namespace rendertest;
namespace layout = tessavore::render::tracePlotLayout;

constexpr double sampleRate = 48000.0;
constexpr double seconds = 10.5;
constexpr double amplitude = 0.1;

double xFor (double time)
{
    return layout::left + time / seconds * (layout::right - layout::left);
}

double yFor (double value, int top, int bottom, double low, double high)
{
    return bottom - (value - low) / (high - low) * (bottom - top);
}

int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
}

/** The row nearest to expectedY in column x, within the search span, whose pixel is close to
    colour; nullopt when none is. */
std::optional<int> findTrace (const juce::Image& image, int x, double expectedY, juce::Colour colour, int span = 12)
{
    std::optional<int> best;

    for (int y = juce::roundToInt (expectedY) - span; y <= juce::roundToInt (expectedY) + span; ++y)
        if (colourDistance (image.getPixelAt (x, y), colour) < 60 && (! best.has_value() || std::abs (y - expectedY) < std::abs (*best - expectedY)))
            best = y;

    return best;
}

/** Pixels clearly brighter than the background: text. */
int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.35f)
                ++count;

    return count;
}

TEST (RenderPlot, DrawsLevelsDetectorThresholdAndGainReductionWhereTheyAre)
{
    // Sine left and cosine right at the band centre: a constant detector level, so every quantity
    // of the dynamics settles on its closed-form value (threshold 8 dB under the band level, gain
    // reduction 6.554 dB with a ratio of 5.533 at 8 dB overshoot, makeup 85 % of it).
    const ScratchFolder folder;
    const auto numSamples = static_cast<int> (seconds * sampleRate);
    writeAudio (folder / "pair.wav", FileType::wav, makeSineCosinePair (numSamples, sampleRate, 1200.0, amplitude), sampleRate, 32);
    const auto result = runRender ({ "pair.wav", "out.wav", "--plot", "plot.png" }, folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (folder.listing(), juce::StringArray ({ "out.wav", "pair.wav", "plot.png" }));

    const auto image = juce::ImageFileFormat::loadFrom (folder / "plot.png");
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), layout::width);
    ASSERT_EQ (image.getHeight(), layout::height);

    const auto bandLevel = 20.0 * std::log10 (1.2 * amplitude / std::sqrt (2.0));
    const auto ratio = 2.5 + 3.5 * (8.0 + 18.0) / 30.0;
    const auto gainReduction = 8.0 * (1.0 - 1.0 / ratio);
    const auto wetGain = std::pow (10.0, (0.85 * gainReduction - gainReduction) / 20.0);

    // Output: the input plus 35 % of the band (1.2 times the input at its centre, in phase) at the
    // wet gain, through the soft clipper; its RMS over one period.
    const auto sum = 1.0 + 0.35 * 1.2 * wetGain;
    double sumOfSquares = 0.0;

    for (int i = 0; i < 4000; ++i)
    {
        const auto y = std::tanh (0.95 * sum * amplitude * std::sin (juce::MathConstants<double>::twoPi * i / 4000.0)) / 0.95;
        sumOfSquares += y * y;
    }

    const auto inputLevel = 20.0 * std::log10 (amplitude / std::sqrt (2.0));
    const auto outputLevel = 10.0 * std::log10 (sumOfSquares / 4000.0);
    ASSERT_GT (outputLevel - inputLevel, 2.0) << "two traces apart";

    using namespace tessavore::editor::palette;
    const auto level = [] (double db)
    { return yFor (db, layout::levelTop, layout::levelBottom, layout::levelLowDb, layout::levelHighDb); };
    const auto band = [] (double db)
    { return yFor (db, layout::bandTop, layout::bandBottom, layout::bandLowDb, layout::bandHighDb); };
    const auto reduction = [] (double db)
    { return yFor (-db, layout::gainReductionTop, layout::gainReductionBottom, -layout::gainReductionMaxDb, 0.0); };

    struct Expected
    {
        const char* name;
        double y;
        juce::Colour colour;
    };

    const Expected traces[] {
        { "input level", level (inputLevel), textSecondary },
        { "output level", level (outputLevel), accent },
        { "detector", band (bandLevel), accent },
        { "threshold", band (bandLevel - 8.0), goldLight },
        { "gain reduction", reduction (gainReduction), goldMid },
    };

    // Late in the file, where everything has settled; one pixel is 0.33 dB on the level chart.
    for (const auto time : { 9.0, 10.0 })
        for (const auto& trace : traces)
        {
            SCOPED_TRACE (juce::String (trace.name) + " at " + juce::String (time) + " s");
            const auto found = findTrace (image, juce::roundToInt (xFor (time)), trace.y, trace.colour);
            ASSERT_TRUE (found.has_value());
            EXPECT_NEAR (*found, trace.y, 2.0);
        }

    // Nothing of the output trace far from its level, and the gain-reduction area filled above
    // its trace only.
    EXPECT_FALSE (findTrace (image, juce::roundToInt (xFor (9.5)), level (-45.0), accent, 20).has_value());

    // Axes: a grid line and a label left of the chart at every 12 dB of the level chart, and a
    // seconds label under the lowest chart at every second tick.
    for (double db = 0.0; db >= -60.0; db -= 12.0)
    {
        SCOPED_TRACE (db);
        const auto y = juce::roundToInt (level (db));
        const auto gridColour = image.getPixelAt (juce::roundToInt (xFor (0.25)), y);
        EXPECT_GT (gridColour.getBrightness(), image.getPixelAt (juce::roundToInt (xFor (0.25)), y + 6).getBrightness()) << "grid line";
        EXPECT_GT (brightPixels (image, { layout::left - 50, y - 7, 42, 14 }), 8) << "tick label";
    }

    for (const auto time : { 0.0, 2.0, 4.0, 6.0, 8.0, 10.0 })
        EXPECT_GT (brightPixels (image, { juce::roundToInt (xFor (time)) - 12, layout::gainReductionBottom + 8, 24, 14 }), 8) << time << " s";

    EXPECT_EQ (brightPixels (image, { juce::roundToInt (xFor (1.0)) - 12, layout::gainReductionBottom + 8, 24, 14 }), 0) << "no label between ticks";
}
} // namespace
