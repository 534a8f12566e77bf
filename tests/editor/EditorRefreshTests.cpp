#include "EditorTestSupport.h"

#include <cmath>

namespace
{
using namespace tessavore::test;
using Meters = Editor::DisplayedMeters;

// Field by field, in row order, with the name each row reads from the processor.
const struct
{
    const char* name;
    float Meters::*displayed;
    float AnalysisMeters::*published;
} fields[] = {
    { "gainReductionDb", &Meters::gainReductionDb, &AnalysisMeters::gainReductionDb },
    { "detectorDb", &Meters::detectorDb, &AnalysisMeters::detectorDb },
    { "envelopeDb", &Meters::envelopeDb, &AnalysisMeters::envelopeDb },
    { "averageDb", &Meters::averageDb, &AnalysisMeters::averageDb },
    { "thresholdDb", &Meters::thresholdDb, &AnalysisMeters::thresholdDb },
    { "targetGainReductionDb", &Meters::targetGainReductionDb, &AnalysisMeters::targetGainReductionDb },
    { "makeupDb", &Meters::makeupDb, &AnalysisMeters::makeupDb },
    { "wetGainDb", &Meters::wetGainDb, &AnalysisMeters::wetGainDb },
    { "saturationDriveDb", &Meters::saturationDriveDb, &AnalysisMeters::saturationDriveDb },
};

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
    Inspector::setDisplayedMeters (open.editor, start);

    // Closed forms: -120 * 0.58^n rising, -120 * (1 - 0.84^n) falling.
    const TickExpectation rising[] = { { 1, -69.6f, 1.0e-4f }, { 2, -40.368f, 1.0e-4f }, { 3, -23.41f, 0.01f }, { 9, -0.89f, 0.01f } };
    const TickExpectation falling[] = { { 1, -19.2f, 1.0e-4f }, { 2, -35.328f, 1.0e-4f }, { 3, -48.88f, 0.01f }, { 10, -99.01f, 0.01f } };

    int ticksSoFar = 0;

    for (int target = 1; target <= 10; ++target)
    {
        Inspector::tick (open.editor);
        ++ticksSoFar;
        const auto& shown = Inspector::displayedMeters (open.editor);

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
        EXPECT_EQ (shown.envelopeDb, -120.0f);
        EXPECT_EQ (shown.averageDb, -120.0f);
        EXPECT_EQ (shown.thresholdDb, -24.0f);
        EXPECT_EQ (shown.targetGainReductionDb, 0.0f);
        EXPECT_EQ (shown.makeupDb, 0.0f);
        EXPECT_EQ (shown.wetGainDb, 0.0f);
        EXPECT_EQ (shown.saturationDriveDb, 0.0f);
    }
}

TEST (EditorRefresh, StartsFromInitialValuesAndFollowsEachValueByName)
{
    TessavoreAudioProcessor processor;
    setPlainValue (processor, ParameterIds::saturation, 50.0f);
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
            if (a.published != b.published)
            {
                ASSERT_GT (std::abs (published.*(a.published) - published.*(b.published)), 0.01f)
                    << "the signal should set " << a.name << " and " << b.name << " apart";
            }
        }
    }

    const std::unique_ptr<juce::AudioProcessorEditor> owner (processor.createEditor());
    auto& editor = dynamic_cast<Editor&> (*owner);

    const Meters initial;
    const float initialValues[] = { 0.0f, -120.0f, -120.0f, -120.0f, -24.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    for (size_t i = 0; i < std::size (fields); ++i)
    {
        EXPECT_EQ (Inspector::displayedMeters (editor).*(fields[i].displayed), initialValues[i]) << fields[i].name;
        EXPECT_EQ (initial.*(fields[i].displayed), initialValues[i]) << fields[i].name;
    }

    for (int tick = 0; tick < 300; ++tick)
        Inspector::tick (editor);

    for (const auto& field : fields)
        EXPECT_NEAR (Inspector::displayedMeters (editor).*(field.displayed), published.*(field.published), 1.0e-3f) << field.name;
}

//==============================================================================
/** Stands in for the editor's cached image and records what the editor asks to repaint. */
class RepaintRecorder final : public juce::CachedComponentImage
{
public:
    RepaintRecorder (const juce::Component& ownerToWatch, std::vector<juce::Rectangle<int>>& requestLog)
        : owner (ownerToWatch), log (requestLog)
    {
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return record (owner.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override { return record (area); }
    void releaseResources() override {}

private:
    bool record (juce::Rectangle<int> area)
    {
        log.push_back (area);
        return false;
    }

    const juce::Component& owner;
    std::vector<juce::Rectangle<int>>& log;
};

TEST (EditorRefresh, EachTickRepaintsTheAnalysisPanelOnly)
{
    std::vector<juce::Rectangle<int>> repaints;
    OpenEditor open;
    open.editor.setVisible (true);
    open.editor.setCachedComponentImage (std::make_unique<RepaintRecorder> (open.editor, repaints).release());

    for (const auto& [width, height] : { std::pair { 760, 600 }, { 620, 520 }, { 980, 760 } })
    {
        open.editor.setSize (width, height);

        // The processor is idle and the display already matches it: the panel is repainted
        // all the same.
        for (int tick = 0; tick < 3; ++tick)
        {
            repaints.clear();
            Inspector::tick (open.editor);
            ASSERT_EQ (repaints.size(), 1u) << width << " x " << height;
            EXPECT_EQ (repaints.front(), Inspector::analysisBounds (open.editor)) << width << " x " << height;
        }
    }
}
} // namespace
