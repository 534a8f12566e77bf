#include "BusyMeters.h"
#include "EditorTestSupport.h"
#include "Readouts.h"

#include <cmath>

namespace
{
using namespace tessavore::test;
using Meters = tessavore::engine::AnalysisMeters;

// The readouts in row order, each with its record field and its name.
const auto& fields = tessavore::engine::metersByRow;

struct TickExpectation
{
    int ticks;
    float expected;
    float tolerance;
};

// A processor that has not processed yet publishes GR 0 and detector -120. Starting the
// display at the opposite ends makes GR rise from -120 toward 0 and the detector fall from
// 0 toward -120; the other seven start equal to what is published.
TEST (EditorRefresh, RisesFastFallsSlowAndHoldsAtItsTarget)
{
    OpenEditor open;
    Meters start;
    start.gainReductionDb = -120.0f;
    start.detectorDb = 0.0f;
    Inspector::meterPanel (open.editor).setDisplayedMeters (start);

    // Closed forms: -120 * 0.58^n rising, -120 * (1 - 0.84^n) falling.
    const TickExpectation rising[] = { { 1, -69.6f, 1.0e-4f }, { 2, -40.368f, 1.0e-4f }, { 3, -23.41f, 0.01f }, { 9, -0.89f, 0.01f } };
    const TickExpectation falling[] = { { 1, -19.2f, 1.0e-4f }, { 2, -35.328f, 1.0e-4f }, { 3, -48.88f, 0.01f }, { 10, -99.01f, 0.01f } };

    int ticksSoFar = 0;

    for (int target = 1; target <= 10; ++target)
    {
        Inspector::tick (open.editor);
        ++ticksSoFar;
        const auto& shown = Inspector::meterPanel (open.editor).getDisplayedMeters();

        for (const auto& step : rising)
        {
            if (step.ticks == ticksSoFar)
            {
                EXPECT_NEAR (shown.gainReductionDb, step.expected, step.tolerance) << "after " << ticksSoFar << " ticks";
            }
        }

        for (const auto& step : falling)
        {
            if (step.ticks == ticksSoFar)
            {
                EXPECT_NEAR (shown.detectorDb, step.expected, step.tolerance) << "after " << ticksSoFar << " ticks";
            }
        }

        // Equal to the target: exactly unchanged, tick after tick.
        expectReadouts (shown, { NAN, -120.0f, -120.0f, -24.0f, 0.0f, NAN, 0.0f, 0.0f, 0.0f });
    }
}

TEST (EditorRefresh, StartsFromInitialValuesAndFollowsEachValueByName)
{
    TessavoreAudioProcessor processor;
    setPlainValue (processor, tessavore::parameters::saturation.id, 50.0f);
    processor.prepareToPlay (48000.0, 480);

    // A loud 1 kHz burst, then a quieter stretch: the dynamics stage publishes nine
    // different values.
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;

    for (int block = 0; block < 200; ++block)
    {
        const auto level = block < 150 ? 0.8f : 0.1f;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i, level * std::sin (juce::MathConstants<float>::twoPi * (float) i / 48.0f));

        processor.processBlock (buffer, midi);
    }

    const auto published = processor.getAnalysisMeters();

    for (const auto& a : fields)
    {
        for (const auto& b : fields)
        {
            if (a.value != b.value)
            {
                ASSERT_GT (std::abs (published.*(a.value) - published.*(b.value)), 0.01f)
                    << "the signal should set " << a.key << " and " << b.key << " apart";
            }
        }
    }

    const std::unique_ptr<juce::AudioProcessorEditor> owner (processor.createEditor());
    auto& editor = dynamic_cast<Editor&> (*owner);

    const Meters initial;
    const float initialValues[] = { 0.0f, -120.0f, -120.0f, -120.0f, -24.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    for (size_t i = 0; i < std::size (fields); ++i)
    {
        EXPECT_EQ (Inspector::meterPanel (editor).getDisplayedMeters().*(fields[i].value), initialValues[i]) << fields[i].key;
        EXPECT_EQ (initial.*(fields[i].value), initialValues[i]) << fields[i].key;
    }

    for (int tick = 0; tick < 300; ++tick)
        Inspector::tick (editor);

    for (const auto& field : fields)
        EXPECT_NEAR (Inspector::meterPanel (editor).getDisplayedMeters().*(field.value), published.*(field.value), 1.0e-3f) << field.key;
}

//==============================================================================
TEST (EditorRefresh, TicksRepaintTheBarsThatMoveAndNothingWhenNoneDoes)
{
    OpenEditor open;
    auto& recorder = recordRepaints (open.editor);

    for (const auto& [width, height] : { std::pair { 760, 600 }, { 620, 520 }, { 980, 760 } })
    {
        SCOPED_TRACE (testing::Message() << width << " x " << height);
        open.editor.setSize (width, height);

        // Every bar and readout moves: each bar is repainted on its own, with at most the
        // pixel around it, and nothing else.
        Inspector::meterPanel (open.editor).setDisplayedMeters (busyMeters());
        recorder.requests.clear();
        Inspector::tick (open.editor);

        ASSERT_EQ (recorder.requests.size(), (size_t) MeterPanel::numRows);

        for (int row = 0; row < MeterPanel::numRows; ++row)
        {
            const auto bar = Inspector::meterPanel (open.editor).getBarBounds (row);
            const auto& request = recorder.requests[(size_t) row];
            EXPECT_TRUE (request.contains (bar) && bar.expanded (1).contains (request)) << "row " << row << ": " << request.toString();
        }

        // The processor is idle and the display already shows what it publishes: ticks cost
        // no repaint at all.
        Inspector::meterPanel (open.editor).setDisplayedMeters ({});

        for (int tick = 0; tick < 3; ++tick)
        {
            recorder.requests.clear();
            Inspector::tick (open.editor);
            EXPECT_TRUE (recorder.requests.empty()) << "tick " << tick;
        }
    }

    // Once the window has been painted with the rows drawn from their own images, a change
    // repaints only the columns it reaches: a fill moving by a pixel under a readout that
    // keeps its text, -31.0 dB, repaints the fill's rounded end and not the bar.
    Meters meters;
    meters.thresholdDb = -31.0f; // a fill of 296 px on row 4
    Inspector::meterPanel (open.editor).setDisplayedMeters (meters);

    for (int paint = 0; paint < 2; ++paint) // the first paint at a new size draws directly
        open.editor.createComponentSnapshot (open.editor.getLocalBounds());

    meters.thresholdDb = -31.04f; // 295 px
    recorder.requests.clear();
    Inspector::meterPanel (open.editor).setDisplayedMeters (meters);

    ASSERT_EQ (recorder.requests.size(), (size_t) 1);
    const auto bar = Inspector::meterPanel (open.editor).getBarBounds (4);
    EXPECT_TRUE (bar.contains (recorder.requests[0])) << recorder.requests[0].toString();
    EXPECT_LE (recorder.requests[0].getWidth(), 6) << recorder.requests[0].toString();
}

// A row is repainted exactly when its pixels change: a readout that keeps its text and a
// fill that keeps its width cost nothing, and no change of either is ever missed. Once the
// rows are drawn from their own images a repaint may take only part of a bar, and then it
// still takes every pixel that changes. The display moves between pairs of values around the
// places where that is easiest to get wrong: the readout's rounding to tenths (with exact
// ties, which round to even), the sign of a negative zero, and fills a fraction of a pixel
// apart.
TEST (EditorRefresh, RepaintsExactlyTheRowsWhosePixelsChange)
{
    OpenEditor open;
    auto& recorder = recordRepaints (open.editor);

    const float interesting[] = { 0.0f, -0.0f, 0.25f, -0.25f, 0.2f, -0.2f, 0.3f, -0.3f, 1.25f, 1.2f, 1.3f, -0.04f, 0.04f, 0.05f, -0.05f, 0.06f };
    juce::Random random (9);

    const auto pickValue = [&] (float around)
    {
        const auto nudge = interesting[random.nextInt ((int) std::size (interesting))];
        const auto tiny = (float) (random.nextInt (3) - 1) * 1.0e-5f;
        return around + nudge + tiny;
    };

    // Centres inside each row's scale, so that fills are neither empty nor full.
    const float centres[] = { 9.0f, -60.0f, -30.0f, -90.0f, -31.0f, 4.0f, 12.0f, -6.0f, 10.0f };
    const auto panelArea = Inspector::analysisBounds (open.editor);
    auto& panel = Inspector::meterPanel (open.editor);

    // The rows are drawn from their images from the second paint on; what they show is
    // compared as drawn directly.
    for (int paint = 0; paint < 2; ++paint)
        open.editor.createComponentSnapshot (panelArea);

    const auto drawnDirectly = [&]
    {
        panel.setStaticLayersCached (false);
        auto image = open.editor.createComponentSnapshot (panelArea);
        panel.setStaticLayersCached (true);
        return image;
    };

    for (int step = 0; step < 60; ++step)
    {
        Meters meters;
        for (size_t row = 0; row < std::size (fields); ++row)
            meters.*(fields[row].value) = pickValue (centres[row]);

        const auto before = drawnDirectly();
        recorder.requests.clear();
        panel.setDisplayedMeters (meters);
        const auto after = drawnDirectly();

        for (int row = 0; row < MeterPanel::numRows; ++row)
        {
            const auto bar = panel.getBarBounds (row);
            int pixelsChanged = 0;
            int changedOutsideRepaints = 0;

            for (int y = bar.getY(); y < bar.getBottom(); ++y)
            {
                for (int x = bar.getX(); x < bar.getRight(); ++x)
                {
                    if (before.getPixelAt (x - panelArea.getX(), y - panelArea.getY()) != after.getPixelAt (x - panelArea.getX(), y - panelArea.getY()))
                    {
                        ++pixelsChanged;
                        changedOutsideRepaints += std::none_of (recorder.requests.begin(), recorder.requests.end(), [x, y] (auto request)
                                                                { return request.contains (x, y); })
                                                      ? 1
                                                      : 0;
                    }
                }
            }

            const auto repainted = std::any_of (recorder.requests.begin(), recorder.requests.end(), [bar] (auto request)
                                                { return request.intersects (bar); });
            EXPECT_EQ (repainted, pixelsChanged > 0) << "step " << step << ", " << fields[row].key << " now " << meters.*(fields[row].value);
            EXPECT_EQ (changedOutsideRepaints, 0) << "step " << step << ", " << fields[row].key << " now " << meters.*(fields[row].value);
        }
    }
}
} // namespace
