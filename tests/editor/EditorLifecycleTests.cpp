/*
 * Opens, closes and paints plugin editors while other threads use the same processor, then checks
 * that knobs, parameters and text boxes agree. AudioThread keeps processBlock running in the
 * background of the first two tests, and the second adds a thread that sets parameters at random;
 * the last two run without audio. The test's own thread acts as the message thread and pumps
 * messages by hand. Where audio runs, the processor is declared before the AudioThread and the
 * editors, so it is destroyed after them.
 */
#include "EditorTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace tessavore::test;
using namespace std::chrono_literals;

/** Runs processBlock on its own thread, as a host's audio thread does, until destroyed. */
class AudioThread
{
public:
    explicit AudioThread (TessavoreAudioProcessor& processorToRun) : processor (processorToRun)
    {
        processor.prepareToPlay (48000.0, blockSize);
        // Started only after prepareToPlay, so the first block finds the processor prepared.
        thread = std::thread ([this]
                              { run(); });

        // Returns only once a block has been processed, so a test never starts its rounds before
        // audio is really running.
        while (blocksProcessed.load() == 0)
            std::this_thread::yield();
    }

    ~AudioThread()
    {
        // Must come before the join: run() leaves its loop only when this flag is false, and the
        // join would otherwise wait forever.
        keepRunning = false;
        thread.join();
    }

    std::atomic<int> blocksProcessed { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);

        while (keepRunning)
        {
            // Refilled for every block because processBlock overwrites the buffer with its output.
            // The noise lies between -0.5 and 0.5, and the fixed seed repeats the same sequence in
            // each run.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

            processor.processBlock (buffer, midi);
            ++blocksProcessed;
        }
    }

    static constexpr int blockSize = 256;
    TessavoreAudioProcessor& processor;
    std::atomic<bool> keepRunning { true };
    std::thread thread;
};

// The finite check covers the whole meter table; the range checks add limits for three values. The
// limits hold in the middle of a glide too, since a value moving part way to its target stays
// between the two.
bool displayIsPlausible (const tessavore::engine::AnalysisMeters& shown)
{
    const auto& meters = tessavore::engine::meters;

    return std::all_of (meters.begin(), meters.end(), [&] (const auto& meter)
                        { return std::isfinite (shown.*meter.value); })
           && shown.detectorDb >= -120.0f && shown.gainReductionDb >= 0.0f && shown.thresholdDb >= -54.0f
           && shown.thresholdDb <= -8.0f;
}

TEST (EditorLifecycle, OpensAndClosesAHundredTimesWhileAudioRuns)
{
    TessavoreAudioProcessor processor;
    AudioThread audio (processor);

    for (int round = 0; round < 100; ++round)
    {
        // The caller owns the returned editor. While one is active this call returns that same
        // editor, so each round must close its own, or two pointers would delete one object.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto& tessavoreEditor = dynamic_cast<Editor&> (*editor);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());

        for (int tick = 0; tick < 3; ++tick)
            Inspector::tick (tessavoreEditor);

        // Rounds 0, 10, up to 90 also paint the panel, so drawing is exercised beside the running
        // audio. The snapshot's origin is (0, 0), hence the shifted bounds.
        if (round % 10 == 0)
        {
            const auto panel = editor->createComponentSnapshot (Inspector::analysisBounds (tessavoreEditor));
            EXPECT_EQ (panel.getBounds(), Inspector::analysisBounds (tessavoreEditor).withZeroOrigin());
        }

        pumpMessages (1ms);
        EXPECT_TRUE (displayIsPlausible (Inspector::meterPanel (tessavoreEditor).getDisplayedMeters())) << "round " << round;

        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    // The constructor already waited for one block, so only a count above 1 shows that audio went
    // on during the rounds.
    EXPECT_GT (audio.blocksProcessed.load(), 1);
}

TEST (EditorLifecycle, HostAutomationWhileTheEditorCloses)
{
    TessavoreAudioProcessor processor;
    AudioThread audio (processor);
    auto* frequency = processor.parameterState.getParameter (tessavore::parameters::frequency.id);
    auto* saturation = processor.parameterState.getParameter (tessavore::parameters::saturation.id);

    std::atomic<bool> automating { true };
    std::thread automation ([&]
                            {
        juce::Random random (2);

        while (automating)
        {
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (random.nextFloat());

            std::this_thread::yield();
        } });

    for (int round = 0; round < 50; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

        // Async knob updates from the automation thread land while the window is open...
        pumpMessages (2ms);

        // ...and the message thread automates right up to, and just after, the close.
        saturation->setValueNotifyingHost ((float) (round % 5) / 4.0f);
        editor.reset();
        // No editor exists now: a listener left behind by the closed one would be called here on a
        // destroyed object.
        saturation->setValueNotifyingHost (0.5f);
        pumpMessages (1ms);
    }

    // The random writer has to be stopped and joined before the exact checks below, or it would
    // overwrite their values.
    automating = false;
    automation.join();
    pumpMessages (5ms);

    // Both directions still work on an editor opened afterwards.
    const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& knob = Inspector::frequencySlider (dynamic_cast<Editor&> (*editor));

    frequency->setValueNotifyingHost (0.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 20.0);

    // A change from another thread reaches the knob through an asynchronous update, so messages
    // are pumped before the check; the change above came from the message thread and was applied
    // at once.
    std::thread ([frequency]
                 { frequency->setValueNotifyingHost (1.0f); })
        .join();
    pumpMessages (20ms);
    EXPECT_DOUBLE_EQ (knob.getValue(), 20000.0);

    // 1268.75 is 0.0625 of the way from 20 to 20000, which is 0.5 to the fourth power: the skewed
    // range puts it at half travel.
    knob.setValue (1268.75, juce::sendNotificationSync);
    EXPECT_NEAR (frequency->getValue(), 0.5f, 1.0e-6f);
}

TEST (EditorLifecycle, TwoEditorsAtOnceFollowTheSameParameters)
{
    TessavoreAudioProcessor processor;
    // createEditor makes a new editor on each call, where createEditorIfNeeded could hand back the
    // first one again.
    auto first = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
    auto second = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
    auto& firstKnob = Inspector::frequencySlider (dynamic_cast<Editor&> (*first));
    auto& secondKnob = Inspector::frequencySlider (dynamic_cast<Editor&> (*second));

    setPlainValue (processor, tessavore::parameters::frequency.id, 440.0f);
    EXPECT_NEAR (firstKnob.getValue(), 440.0, 1.0e-3);
    EXPECT_NEAR (secondKnob.getValue(), 440.0, 1.0e-3);

    // A turn of one window's knob reaches the parameter and the other window's knob.
    firstKnob.setValue (5000.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor.parameterState.getRawParameterValue (tessavore::parameters::frequency.id)->load(), 5000.0f, 1.0e-2f);
    EXPECT_NEAR (secondKnob.getValue(), 5000.0, 1.0e-2);

    Inspector::tick (dynamic_cast<Editor&> (*first));
    Inspector::tick (dynamic_cast<Editor&> (*second));

    // Closing the first leaves the second bound.
    first.reset();
    setPlainValue (processor, tessavore::parameters::frequency.id, 100.0f);
    EXPECT_NEAR (secondKnob.getValue(), 100.0, 1.0e-3);
    EXPECT_EQ (textBoxOf (secondKnob)->getText(), "100");
}

TEST (EditorLifecycle, KnobTextBoxesShowTheParameterTexts)
{
    OpenEditor open;
    const auto knobs = Inspector::knobs (open.editor);

    // Frequency in whole hertz; the others in their parameter's own text.
    const char* const expected[] = { "1200", "1.200", "0.00", "35.00" };

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto* box = textBoxOf (*knobs[i]);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getText(), juce::String (expected[i])) << "knob " << i;
    }

    // 1234.6 tells rounding from truncation, which would show 1234.
    setPlainValue (open.processor, tessavore::parameters::frequency.id, 1234.6f);
    EXPECT_EQ (textBoxOf (*knobs[0])->getText(), "1235");
}
} // namespace
