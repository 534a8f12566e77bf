// A plug-in that passes audio through untouched, with the bundle's parameters and buses: the host
// benchmarks load it beside the bundle, so that what the framework's VST3 wrapper costs on its
// own (buffer mapping, parameter handling, locks) shows as a figure of its own. Not shipped.

#include "ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace
{
class YardstickProcessor final : public juce::AudioProcessor
{
public:
    YardstickProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          parameterState (*this, nullptr, "Parameters", tessavore::parameters::createLayout())
    {
        for (size_t i = 0; i < handles.size(); ++i)
            handles[i] = parameterState.getRawParameterValue (tessavore::parameters::ids[i]);
    }

    const juce::String getName() const override { return "TessavoreYardstick"; }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    // The block's parameter values are read as the bundle reads them; the audio stays as it is.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        for (size_t i = 0; i < handles.size(); ++i)
            values[i] = handles[i]->load();
    }

    using AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto output = layouts.getMainOutputChannelSet();
        return layouts.getMainInputChannelSet() == output
               && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::AudioProcessorValueTreeState parameterState;
    std::array<std::atomic<float>*, tessavore::parameters::all.size()> handles {};
    std::array<float, tessavore::parameters::all.size()> values {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YardstickProcessor)
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new YardstickProcessor();
}
