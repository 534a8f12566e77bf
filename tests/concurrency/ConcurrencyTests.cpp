// One processor driven from three threads at once, as a host drives it: the audio thread
// processes without pause; an automation thread moves every parameter, saves and restores the
// state and reads the meters; the message thread opens and closes the editor and runs its
// timer and async updates. scripts/tsan.sh runs this under ThreadSanitizer; in every build it
// also checks that nothing the threads see goes wrong.

#include "EditorTestSupport.h"
#include "EngineRig.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
using namespace tessavore::test;
using namespace std::chrono_literals;

constexpr int numChannels = 2;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The soft clipper's bound for any finite sum.
constexpr float outputBound = 1.0f / 0.95f;

bool metersAreFinite (const tessavore::engine::AnalysisMeters& m)
{
    for (const auto& meter : tessavore::engine::meters)
        if (! std::isfinite (m.*meter.value))
            return false;

    return true;
}

/** The host's audio thread: stereo noise in 512-sample blocks until stopped. */
class AudioThread
{
public:
    explicit AudioThread (TessavoreAudioProcessor& processorToRun) : processor (processorToRun) {}

    ~AudioThread() { stop(); }

    void stop()
    {
        keepRunning = false;

        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<int> badBlocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);

        while (keepRunning)
        {
            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    if (const auto sample = buffer.getSample (channel, i); ! (std::abs (sample) <= outputBound))
                    {
                        ++badBlocks;
                        channel = numChannels;
                        break;
                    }

            ++blocks;
        }
    }

    TessavoreAudioProcessor& processor;
    std::atomic<bool> keepRunning { true };
    std::thread thread { [this]
                         { run(); } };
};

/** A host's automation and project handling on a thread of its own: random normalised values
    for every parameter, a save and a restore, a look at the meters, over and over. */
class AutomationThread
{
public:
    explicit AutomationThread (TessavoreAudioProcessor& processorToDrive) : processor (processorToDrive) {}

    ~AutomationThread() { stop(); }

    void stop()
    {
        keepRunning = false;

        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> rounds { 0 };
    std::atomic<int> badStates { 0 };
    std::atomic<int> badMeters { 0 };

private:
    void run()
    {
        juce::Random random (2);

        while (keepRunning)
        {
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (random.nextFloat());

            juce::MemoryBlock state;
            processor.getStateInformation (state);

            if (state.getSize() <= 9 || std::memcmp (state.getData(), "VC2!", 4) != 0)
                ++badStates;

            processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

            if (! metersAreFinite (processor.getAnalysisMeters()))
                ++badMeters;

            ++rounds;
        }
    }

    TessavoreAudioProcessor& processor;
    std::atomic<bool> keepRunning { true };
    std::thread thread { [this]
                         { run(); } };
};

TEST (Concurrency, AudioAutomationStateAndEditorAllAtOnce)
{
    EngineRig rig (numChannels, sampleRate, blockSize);
    auto& processor = rig.processor;

    int editorsOpened = 0, badDisplays = 0;

    {
        AudioThread audio (processor);
        AutomationThread automation (processor);

        // The message thread: the window opened and closed again and again, each time long
        // enough for several timer ticks and the knobs' async updates.
        const auto deadline = std::chrono::steady_clock::now() + 2500ms;

        while (std::chrono::steady_clock::now() < deadline)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            ASSERT_NE (dynamic_cast<Editor*> (editor.get()), nullptr);
            editor->setVisible (true);
            pumpMessages (120ms);

            if (! metersAreFinite (processor.getAnalysisMeters()))
                ++badDisplays;

            editor.reset();
            pumpMessages (10ms);
            ++editorsOpened;
        }

        // All three made progress side by side, not one after the other.
        EXPECT_GT (audio.blocks.load(), 0);
        EXPECT_GT (automation.rounds.load(), 0);

        automation.stop();
        audio.stop();

        EXPECT_EQ (audio.badBlocks.load(), 0) << "blocks with a sample beyond the soft clipper's bound, or not finite";
        EXPECT_EQ (automation.badStates.load(), 0);
        EXPECT_EQ (automation.badMeters.load(), 0);
    }

    EXPECT_GE (editorsOpened, 2);
    EXPECT_EQ (badDisplays, 0);
}

TEST (Concurrency, KnobsFollowAutomationFromAnotherThread)
{
    // Host automation arrives off the message thread; the open editor's knobs must end up on
    // the values it left, through their async updates, while audio keeps running.
    EngineRig rig (numChannels, sampleRate, blockSize);
    auto& processor = rig.processor;
    const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    const auto* const opened = dynamic_cast<Editor*> (editor.get());
    ASSERT_NE (opened, nullptr);
    AudioThread audio (processor);

    std::atomic<bool> automationDone { false };
    const auto automate = [&processor, &automationDone]
    {
        juce::Random random (3);

        for (int round = 0; round < 200; ++round)
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (random.nextFloat());

        automationDone = true;
    };
    std::thread automation (automate);

    // The message thread keeps running its loop meanwhile, as it would in a host.
    while (! automationDone)
        pumpMessages (5ms);

    automation.join();
    pumpMessages (100ms);
    audio.stop();

    // In the inspector's knob order.
    const char* const ids[] { tessavore::parameters::frequency.id, tessavore::parameters::q.id, tessavore::parameters::saturation.id, tessavore::parameters::parallelAmount.id };
    const auto knobs = Inspector::knobs (*opened);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto expected = processor.parameterState.getRawParameterValue (ids[i])->load();
        EXPECT_NEAR (knobs[i]->getValue(), expected, 1.0e-4 * (knobs[i]->getMaximum() - knobs[i]->getMinimum())) << ids[i];
    }
}
} // namespace
