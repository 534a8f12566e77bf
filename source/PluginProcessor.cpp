#include "PluginProcessor.h"
#include "ParameterLayout.h"
#include "PluginEditor.h"
#include "state/StateChecks.h"

#include <cmath>

namespace
{
float loadOr (const std::atomic<float>* handle, float fallback) noexcept
{
    // A parameter can only hold a non-finite value if a caller bypassed every clamp; the
    // engine then keeps to the default rather than carry the NaN into its states.
    const auto value = handle != nullptr ? handle->load() : fallback;
    return std::isfinite (value) ? value : fallback;
}

/** Replaces every Inf and NaN of the first numSamples samples of each channel with 0. */
void silenceNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

} // namespace

//==============================================================================
TessavoreAudioProcessor::TessavoreAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, "Parameters", tessavore::parameters::createLayout()),
      frequencyParam (parameterState.getRawParameterValue (tessavore::parameters::frequency.id)),
      qParam (parameterState.getRawParameterValue (tessavore::parameters::q.id)),
      parallelAmountParam (parameterState.getRawParameterValue (tessavore::parameters::parallelAmount.id)),
      saturationParam (parameterState.getRawParameterValue (tessavore::parameters::saturation.id))
{
}

TessavoreAudioProcessor::~TessavoreAudioProcessor() = default;

const juce::String TessavoreAudioProcessor::getName() const { return "TESSAVORE"; }

double TessavoreAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TessavoreAudioProcessor::acceptsMidi() const { return false; }
bool TessavoreAudioProcessor::producesMidi() const { return false; }
bool TessavoreAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* TessavoreAudioProcessor::createEditor() { return new TessavoreAudioProcessorEditor (*this); }
bool TessavoreAudioProcessor::hasEditor() const { return true; }

int TessavoreAudioProcessor::getNumPrograms() { return 1; }
int TessavoreAudioProcessor::getCurrentProgram() { return 0; }
void TessavoreAudioProcessor::setCurrentProgram (int) {}

const juce::String TessavoreAudioProcessor::getProgramName (int index)
{
    // VST3 hosts list the single program; an empty name shows as a blank menu entry.
    return index == 0 ? "Default" : juce::String();
}

void TessavoreAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TessavoreAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input != output)
        return false;

    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

//==============================================================================
void TessavoreAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameterState.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TessavoreAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Texts that are not ours, or that the framework would read wrongly, are refused unparsed;
    // a refusal changes nothing and says nothing.
    using namespace tessavore::state;
    const auto envelope = readEnvelope (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)));

    if (envelope.refusal)
        return;

    const auto document = readDocument (envelope.text, parameterState.state.getType().toString());

    if (document.refusal)
        return;

    const auto newState = juce::ValueTree::fromXml (*document.root);

    // A "nan" value has no place in a parameter's range and no clamp can mend it: refuse the blob.
    for (const auto& child : newState)
        if (parameterState.getParameter (child.getProperty ("id").toString()) != nullptr
            && child.hasProperty ("value")
            && std::isnan (static_cast<float> (child.getProperty ("value"))))
            return;

    parameterState.replaceState (newState);
}

//==============================================================================
tessavore::engine::EngineParameters TessavoreAudioProcessor::readParameters() const noexcept
{
    namespace parameters = tessavore::parameters;
    return { loadOr (frequencyParam, parameters::frequency.defaultValue),
             loadOr (qParam, parameters::q.defaultValue),
             loadOr (parallelAmountParam, parameters::parallelAmount.defaultValue),
             loadOr (saturationParam, parameters::saturation.defaultValue) };
}

void TessavoreAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // No filter or time constant exists at a rate that is not a finite positive number: such a
    // prepare leaves the processor unprepared, which passes audio through.
    prepared = std::isfinite (sampleRate) && sampleRate > 0.0;

    if (prepared)
        engine.prepare (sampleRate, juce::jlimit (1, 2, getTotalNumOutputChannels()), readParameters());
}

void TessavoreAudioProcessor::releaseResources() {}

tessavore::engine::AnalysisMeters TessavoreAudioProcessor::getAnalysisMeters() const noexcept
{
    return engine.getAnalysisMeters();
}

void TessavoreAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // No denormal guard here: nothing in this function does arithmetic, and the engine sets and
    // restores flush-to-zero around its own work.
    const auto numSamples = buffer.getNumSamples();
    const auto totalInputs = getTotalNumInputChannels();
    const auto totalOutputs = getTotalNumOutputChannels();

    for (auto channel = totalInputs; channel < juce::jmin (totalOutputs, buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (numSamples <= 0 || buffer.getNumChannels() < 1)
        return;

    if (! prepared)
    {
        silenceNonFiniteSamples (buffer, juce::jmin (totalOutputs, buffer.getNumChannels()), numSamples);
        return;
    }

    const auto hasRight = totalOutputs >= 2 && buffer.getNumChannels() >= 2;
    engine.process (buffer.getWritePointer (0), hasRight ? buffer.getWritePointer (1) : nullptr, numSamples, readParameters());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessavoreAudioProcessor();
}
