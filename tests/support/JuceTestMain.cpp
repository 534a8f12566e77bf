#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// gtest runs on the JUCE message thread, as a host's message thread would.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
