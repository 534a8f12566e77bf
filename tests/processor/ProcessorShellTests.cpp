/*
 * Checks what the processor tells a host beyond its parameters: fixed properties, its single
 * program, bus layouts and editors, and how it behaves before it is prepared. Each test drives a
 * fresh instance through the AudioProcessor interface, and none of them calls prepareToPlay, so
 * the answers must hold straight after construction.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

TEST (ProcessorShell, AnswersTheHostsFixedQuestions)
{
    TessavoreAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "TESSAVORE");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    // Hosts line tracks up by the reported latency and may stop processing once the tail is over,
    // so processing that adds delay or ringing must change these two answers.
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (ProcessorShell, HasOneProgramNamedDefaultAndIgnoresProgramChanges)
{
    TessavoreAudioProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // An index outside the single program gives an empty name, both above and below the range.
    EXPECT_EQ (processor.getProgramName (5), "");
    EXPECT_EQ (processor.getProgramName (-1), "");

    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (ProcessorShell, DeclaresStereoInputAndOutputBuses)
{
    TessavoreAudioProcessor processor;

    // True selects the input side. The counts are asserted because the first bus on each side is
    // dereferenced below.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (ProcessorShell, AcceptsMonoAndStereoPairsOnly)
{
    struct Case
    {
        Set input, output;
        bool accepted;
    };

    // Input and output must be the same set, and that set mono or stereo. The last row has two
    // channels like stereo but is a different set, so comparing channel counts alone would wrongly
    // accept it.
    const Case cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::discreteChannels (2), Set::discreteChannels (2), false },
    };

    TessavoreAudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);

        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }

    // A refused layout leaves the previous one in place.
    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (Set::mono());
    monoToStereo.outputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.setBusesLayout (monoToStereo));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorShell, LivesAndDiesWithoutEverBeingPrepared)
{
    for (int i = 0; i < 20; ++i)
    {
        TessavoreAudioProcessor processor;
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        // The envelope alone takes 9 bytes: four of magic, four of length and a closing zero. More
        // than that means there is text inside.
        EXPECT_GT (state.getSize(), 9u);
    }

    // A block that arrives before any prepare is passed through untouched.
    TessavoreAudioProcessor processor;
    // The single non-zero sample would reveal a gain, a delay or a cleared buffer. 0.5 is exact in
    // a float, so the comparison can be exact too.
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);
}

TEST (ProcessorShell, CreatesADistinctEditorPerCall)
{
    TessavoreAudioProcessor processor;
    // The caller owns what createEditor returns. Both pointers are declared after the processor,
    // so the editors are destroyed before the processor they refer to.
    const std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    const std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());

    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // Both editors are alive at this point, so different addresses prove two separate objects.
    EXPECT_NE (first.get(), second.get());
    EXPECT_EQ (&first->processor, &processor);
}
} // namespace
