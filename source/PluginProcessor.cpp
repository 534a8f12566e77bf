#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <cmath>

namespace
{
constexpr float frequencyFallback = 1200.0f;
constexpr float qFallback = 1.2f;
constexpr float parallelAmountFallback = 35.0f;
constexpr float saturationFallback = 0.0f;

constexpr float floorDb = -120.0f;
constexpr float detectorOffset = 1.0e-8f;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    using Attributes = juce::AudioParameterFloatAttributes;

    auto makeParameter = [] (const char* id, const char* name, Range range, float defaultValue, const char* label)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, ParameterIds::versionHint },
                                                            name,
                                                            range,
                                                            defaultValue,
                                                            Attributes().withLabel (label));
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeParameter (ParameterIds::frequency, "Frequency", Range { 20.0f, 20000.0f, 0.0f, 0.25f }, 1200.0f, "Hz"),
                makeParameter (ParameterIds::q, "Q", Range { 0.2f, 12.0f, 0.001f, 0.35f }, 1.2f, ""),
                makeParameter (ParameterIds::parallelAmount, "Parallel Amount", Range { 0.0f, 100.0f, 0.01f, 1.0f }, 35.0f, "%"),
                makeParameter (ParameterIds::saturation, "Saturation", Range { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f, "%"));
    return layout;
}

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

/** The output stage: slope 1 at zero, every finite sum bounded below 1 / 0.95. */
inline float softClip (float sum) noexcept
{
    return std::tanh (sum * 0.95f) / 0.95f;
}

/** Sets a filter's centre and resonance. The coefficients depend on nothing else, so a
    setting equal to the present one is skipped: same result, two fewer tangents a sample. */
inline void tune (juce::dsp::StateVariableTPTFilter<float>& filter, float cutoffHz, float resonance) noexcept
{
    if (! juce::exactlyEqual (filter.getCutoffFrequency(), cutoffHz))
        filter.setCutoffFrequency (cutoffHz);

    if (! juce::exactlyEqual (filter.getResonance(), resonance))
        filter.setResonance (resonance);
}

/** One step of a one-pole smoother of coefficient c from x toward y. */
inline float onePole (float x, float c, float y) noexcept
{
    return x * c + (1.0f - c) * y;
}

/** The XML text of a state blob as the framework will parse it: from offset 8, at most the
    length field's count of bytes, ending at the first zero byte. */
juce::Span<const char> stateText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto lengthField = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (lengthField <= 0)
        return {};

    const auto available = juce::jmin (sizeInBytes - 8, lengthField);
    const auto* text = bytes + 8;
    const auto* end = std::find (text, text + available, '\0');
    return { text, static_cast<size_t> (end - text) };
}

/** Strict UTF-8: every sequence complete, no overlong forms, no surrogates, nothing past
    U+10FFFF. (The framework's own check lets a lead byte pass with any byte after it.) */
bool isWellFormedUtf8 (juce::Span<const char> text) noexcept
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i]);

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const auto extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;

        if (extra < 0 || i + static_cast<size_t> (extra) >= text.size())
            return false;

        auto codePoint = static_cast<juce::uint32> (lead & (0x3f >> extra));

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char> (text[i + static_cast<size_t> (k)]);

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        const juce::uint32 smallestOfLength[] { 0, 0x80, 0x800, 0x10000 };

        if (codePoint < smallestOfLength[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += static_cast<size_t> (extra) + 1;
    }

    return true;
}

} // namespace

//==============================================================================
int TessavoreAudioProcessor::xmlNestingDepth (juce::Span<const char> text) noexcept
{
    // Counted from the tags alone: comments and other markup may skew the count, which only
    // matters for texts far from our own.
    int depth = 0, deepest = 0;

    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] == '<')
        {
            const auto next = text[i + 1];

            if (next == '/')
                --depth;
            else if (next != '?' && next != '!')
                deepest = juce::jmax (deepest, ++depth);
        }
        else if (text[i] == '/' && text[i + 1] == '>')
        {
            --depth;
        }
    }

    return deepest;
}

//==============================================================================
TessavoreAudioProcessor::TessavoreAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, "Parameters", createParameterLayout()),
      frequencyParam (parameterState.getRawParameterValue (ParameterIds::frequency)),
      qParam (parameterState.getRawParameterValue (ParameterIds::q)),
      parallelAmountParam (parameterState.getRawParameterValue (ParameterIds::parallelAmount)),
      saturationParam (parameterState.getRawParameterValue (ParameterIds::saturation))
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
    const auto text = stateText (data, sizeInBytes);

    if (xmlNestingDepth (text) > maximumStateNesting)
        return;

    // Damaged UTF-8 reads back differently in different places of the framework (a number can
    // parse as 0 here and as 5 after the next save): such a text is not ours and is refused.
    if (! isWellFormedUtf8 (text))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameterState.state.getType().toString()))
        return;

    const auto newState = juce::ValueTree::fromXml (*xml);

    // A "nan" value has no place in a parameter's range and no clamp can mend it: refuse the blob.
    for (const auto& child : newState)
        if (parameterState.getParameter (child.getProperty ("id").toString()) != nullptr
            && child.hasProperty ("value")
            && std::isnan (static_cast<float> (child.getProperty ("value"))))
            return;

    parameterState.replaceState (newState);
}

//==============================================================================
void TessavoreAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
    {
        // No filter or time constant exists at such a rate: stay unprepared, which passes audio through.
        preparedChannels = 0;
        return;
    }

    currentSampleRate = sampleRate;

    const auto channels = juce::jlimit (1, 2, getTotalNumOutputChannels());
    const juce::dsp::ProcessSpec spec { sampleRate,
                                        static_cast<juce::uint32> (juce::jmax (1, maximumExpectedSamplesPerBlock)),
                                        static_cast<juce::uint32> (channels) };

    for (auto* filter : { &leftBandPass, &rightBandPass })
    {
        filter->reset();
        filter->setType (juce::dsp::StateVariableTPTFilterType::bandpass);
        filter->prepare (spec);
    }

    preparedChannels = channels;

    frequencySmoothed.reset (sampleRate, 0.025);
    qSmoothed.reset (sampleRate, 0.025);
    saturationSmoothed.reset (sampleRate, 0.03);

    frequencySmoothed.setCurrentAndTargetValue (loadOr (frequencyParam, frequencyFallback));
    qSmoothed.setCurrentAndTargetValue (loadOr (qParam, qFallback));
    saturationSmoothed.setCurrentAndTargetValue (loadOr (saturationParam, saturationFallback));

    resetEngineState();
    storeInitialAnalysisValues();
}

void TessavoreAudioProcessor::releaseResources() {}

void TessavoreAudioProcessor::resetEngineState() noexcept
{
    leftBandPass.reset();
    rightBandPass.reset();

    envelopeStateDb = -120.0f;
    averageStateDb = -60.0f;
    previousDetectorDb = -120.0f;
    gainReductionStateDb = 0.0f;
    thresholdStateDb = -24.0f;
    makeupStateDb = 0.0f;
}

void TessavoreAudioProcessor::storeInitialAnalysisValues() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    gainReductionDb.store (0.0f, relaxed);
    detectorDb.store (-120.0f, relaxed);
    envelopeDb.store (-120.0f, relaxed);
    averageDb.store (-120.0f, relaxed);
    thresholdDb.store (-24.0f, relaxed);
    targetGainReductionDb.store (0.0f, relaxed);
    makeupDb.store (0.0f, relaxed);
    wetGainDb.store (0.0f, relaxed);
    saturationDriveDb.store (0.0f, relaxed);
}

bool TessavoreAudioProcessor::engineStateIsFinite (float wetSum) const noexcept
{
    // A non-finite filter state shows in the band, and so in the wet signal, by the next
    // sample at the latest; the average and threshold only follow the envelope.
    return std::isfinite (wetSum + envelopeStateDb + previousDetectorDb + gainReductionStateDb + makeupStateDb);
}

float TessavoreAudioProcessor::maximumCutoffHz() const noexcept
{
    // Below 40 kHz the 20 kHz top of the range would pass Nyquist and the filter would blow up.
    return juce::jmin (20000.0f, static_cast<float> (0.49 * currentSampleRate));
}

AnalysisMeters TessavoreAudioProcessor::getAnalysisMeters() const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    AnalysisMeters meters;
    meters.detectorDb = detectorDb.load (relaxed);
    meters.envelopeDb = envelopeDb.load (relaxed);
    meters.averageDb = averageDb.load (relaxed);
    meters.thresholdDb = thresholdDb.load (relaxed);
    meters.targetGainReductionDb = targetGainReductionDb.load (relaxed);
    meters.gainReductionDb = gainReductionDb.load (relaxed);
    meters.makeupDb = makeupDb.load (relaxed);
    meters.wetGainDb = wetGainDb.load (relaxed);
    meters.saturationDriveDb = saturationDriveDb.load (relaxed);
    return meters;
}

//==============================================================================
void TessavoreAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto totalInputs = getTotalNumInputChannels();
    const auto totalOutputs = getTotalNumOutputChannels();

    for (auto channel = totalInputs; channel < juce::jmin (totalOutputs, buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (numSamples <= 0 || buffer.getNumChannels() < 1)
        return;

    if (preparedChannels < 1)
    {
        silenceNonFiniteSamples (buffer, juce::jmin (totalOutputs, buffer.getNumChannels()), numSamples);
        return;
    }

    // Parameters: one atomic load each per block.
    frequencySmoothed.setTargetValue (loadOr (frequencyParam, frequencyFallback));
    qSmoothed.setTargetValue (loadOr (qParam, qFallback));
    saturationSmoothed.setTargetValue (loadOr (saturationParam, saturationFallback));
    const auto mix = juce::jlimit (0.0f, 1.0f, loadOr (parallelAmountParam, parallelAmountFallback) / 100.0f);

    const auto hasRight = totalOutputs >= 2 && buffer.getNumChannels() >= 2 && preparedChannels >= 2;
    auto* left = buffer.getWritePointer (0);
    auto* right = hasRight ? buffer.getWritePointer (1) : nullptr;

    // Per-block dynamics coefficients.
    const auto samplesPerMs = static_cast<float> (currentSampleRate) * 0.001f;
    const auto coefficientFor = [samplesPerMs] (float milliseconds) { return std::exp (-1.0f / (milliseconds * samplesPerMs)); };
    const auto averageCoefficient = coefficientFor (1200.0f);
    const auto thresholdCoefficient = coefficientFor (350.0f);
    const auto makeupCoefficient = coefficientFor (250.0f);
    const auto gainReductionAttackExponent = -1.0f / (4.0f * samplesPerMs);

    const auto cutoffLimit = maximumCutoffHz();

    auto gainReductionPeakDb = 0.0f;
    auto detectorPeakDb = floorDb;
    // Readouts of the block's last sample; its decibels are taken once, after the loop.
    auto lastTargetDb = 0.0f;
    auto lastWetGain = 1.0f;
    auto lastDrive = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // Ramps and band-pass filters.
        const auto frequency = juce::jmin (juce::jlimit (20.0f, 20000.0f, frequencySmoothed.getNextValue()), cutoffLimit);
        const auto q = juce::jlimit (0.2f, 12.0f, qSmoothed.getNextValue());

        tune (leftBandPass, frequency, q);

        if (hasRight)
            tune (rightBandPass, frequency, q);

        auto inputLeft = left[i];
        auto inputRight = hasRight ? right[i] : 0.0f;

        if (! (std::isfinite (inputLeft) && std::isfinite (inputRight)))
        {
            // Inf or NaN would poison the filters for good: it plays as silence, and the engine
            // starts afresh from this sample.
            inputLeft = std::isfinite (inputLeft) ? inputLeft : 0.0f;
            inputRight = std::isfinite (inputRight) ? inputRight : 0.0f;
            resetEngineState();
        }

        const auto bandLeft = leftBandPass.processSample (0, inputLeft);
        const auto bandRight = hasRight ? rightBandPass.processSample (1, inputRight) : 0.0f;

        // Detector: the instantaneous level of this sample's band, in dB.
        const auto level = hasRight ? std::sqrt ((bandLeft * bandLeft + bandRight * bandRight) * 0.5f)
                                    : std::abs (bandLeft);
        const auto detector = juce::Decibels::gainToDecibels (level + detectorOffset, floorDb);

        // Programme-dependent envelope: fast moves get a quicker attack and a slower release.
        const auto change = detector - previousDetectorDb;
        const auto attackMs = juce::jlimit (1.0f, 30.0f, 18.0f - 0.8f * change);
        const auto releaseMs = juce::jlimit (50.0f, 400.0f, 110.0f + 4.0f * std::abs (change));
        const auto envelopeMs = envelopeStateDb < detector ? attackMs : releaseMs;
        envelopeStateDb = onePole (envelopeStateDb, std::exp (-1.0f / (juce::jmax (envelopeMs, 0.1f) * samplesPerMs)), detector);
        previousDetectorDb = detector;

        // The threshold trails the long-term average by 8 dB.
        averageStateDb = onePole (averageStateDb, averageCoefficient, envelopeStateDb);
        thresholdStateDb = juce::jlimit (-54.0f, -8.0f, onePole (thresholdStateDb, thresholdCoefficient, averageStateDb - 8.0f));

        // Gain computer: the ratio grows with the overshoot, through a 6 dB soft knee.
        const auto overshoot = envelopeStateDb - thresholdStateDb;
        const auto ratio = 2.5f + 3.5f * juce::jlimit (0.0f, 1.0f, (overshoot + 18.0f) / 30.0f);
        const auto slope = 1.0f - 1.0f / ratio;
        auto targetDb = 0.0f;

        if (overshoot >= 3.0f)
            targetDb = overshoot * slope;
        else if (overshoot > -3.0f)
            targetDb = slope * (overshoot + 3.0f) * (overshoot + 3.0f) / 12.0f;

        const auto gainReductionExponent = targetDb > gainReductionStateDb
                                               ? gainReductionAttackExponent
                                               : -1.0f / (juce::jmax (75.0f + 2.0f * std::abs (change), 0.1f) * samplesPerMs);
        gainReductionStateDb = onePole (gainReductionStateDb, std::exp (gainReductionExponent), targetDb);

        makeupStateDb = onePole (makeupStateDb, makeupCoefficient, gainReductionStateDb * 0.85f);

        // Wet gain: the makeup gives back 85 % of the reduction.
        const auto wetGain = juce::Decibels::decibelsToGain (makeupStateDb - gainReductionStateDb);
        const auto saturationPercent = saturationSmoothed.getNextValue();
        auto wetLeft = bandLeft * wetGain;
        auto wetRight = bandRight * wetGain;

        // Saturator: tanh(D w) / tanh(D) keeps unit samples at unit size.
        const auto amount = juce::jlimit (0.0f, 1.0f, saturationPercent / 100.0f);
        auto drive = 0.0f;

        if (amount > 0.0001f)
        {
            drive = amount * 9.0f + 1.0f;
            const auto normaliser = 1.0f / std::tanh (drive);
            wetLeft = std::tanh (wetLeft * drive) * normaliser;
            wetRight = std::tanh (wetRight * drive) * normaliser;
        }

        if (! engineStateIsFinite (wetLeft + wetRight))
        {
            // Finite input so large that the band overflowed: this sample passes dry, and the
            // engine starts afresh from the next one.
            resetEngineState();
            wetLeft = wetRight = 0.0f;
            targetDb = 0.0f;
            drive = 0.0f;
            lastWetGain = 1.0f;
        }
        else
        {
            detectorPeakDb = juce::jmax (detectorPeakDb, detector);
            gainReductionPeakDb = juce::jmax (gainReductionPeakDb, gainReductionStateDb);
            lastWetGain = wetGain;
        }

        // Parallel mix onto the untouched input, then the soft clipper.
        left[i] = softClip (wetLeft * mix + inputLeft);

        if (hasRight)
            right[i] = softClip (wetRight * mix + inputRight);

        lastTargetDb = targetDb;
        lastDrive = drive;
    }

    constexpr auto relaxed = std::memory_order_relaxed;
    gainReductionDb.store (gainReductionPeakDb, relaxed);
    detectorDb.store (detectorPeakDb, relaxed);
    envelopeDb.store (envelopeStateDb, relaxed);
    averageDb.store (averageStateDb, relaxed);
    thresholdDb.store (thresholdStateDb, relaxed);
    targetGainReductionDb.store (lastTargetDb, relaxed);
    makeupDb.store (makeupStateDb, relaxed);
    wetGainDb.store (juce::Decibels::gainToDecibels (lastWetGain, floorDb), relaxed);
    // The drive reads 0 dB while the saturator is off.
    saturationDriveDb.store (lastDrive > 0.0f ? juce::Decibels::gainToDecibels (lastDrive, floorDb) : 0.0f, relaxed);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessavoreAudioProcessor();
}
