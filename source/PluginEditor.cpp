#include "PluginEditor.h"

TessavoreAudioProcessorEditor::TessavoreAudioProcessorEditor (TessavoreAudioProcessor& owner)
    : AudioProcessorEditor (owner), processorRef (owner)
{
    setOpaque (true);
    setResizable (true, false);
    setResizeLimits (620, 520, 980, 760);
    setSize (760, 600);
    startTimer (33);
}

TessavoreAudioProcessorEditor::~TessavoreAudioProcessorEditor() = default;

void TessavoreAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0c0f));
}

void TessavoreAudioProcessorEditor::resized() {}

void TessavoreAudioProcessorEditor::timerCallback()
{
    juce::ignoreUnused (processorRef.getAnalysisMeters());
}
