#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** The nine dynamics readouts, in decibels, as one plain snapshot for the editor. */
struct AnalysisMeters
{
    float detectorDb = -120.0f;
    float envelopeDb = -120.0f;
    float averageDb = -120.0f;
    float thresholdDb = -24.0f;
    float targetGainReductionDb = 0.0f;
    float gainReductionDb = 0.0f;
    float makeupDb = 0.0f;
    float wetGainDb = 0.0f;
    float saturationDriveDb = 0.0f;
};

namespace ParameterIds
{
inline constexpr auto frequency = "frequency";
inline constexpr auto q = "q";
inline constexpr auto parallelAmount = "parallelAmount";
inline constexpr auto saturation = "saturation";

inline constexpr int versionHint = 1;
} // namespace ParameterIds

//==============================================================================
class TessavoreAudioProcessor final : public juce::AudioProcessor
{
public:
    TessavoreAudioProcessor();
    ~TessavoreAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Safe from any thread: nine relaxed atomic loads, no lock. */
    AnalysisMeters getAnalysisMeters() const noexcept;

    /** A saved parameter tree is two levels deep. Restores refuse texts nested deeper than
        this: they are not ours, and the XML parser recurses once per level. */
    static constexpr int maximumStateNesting = 32;

    /** The deepest element nesting of an XML text. */
    static int xmlNestingDepth (juce::Span<const char> text) noexcept;

    /** The centre and resonance the band-pass filters used for the latest sample. */
    float getBandPassCutoffHz() const noexcept { return leftBandPass.getCutoffFrequency(); }
    float getBandPassResonance() const noexcept { return leftBandPass.getResonance(); }

    juce::AudioProcessorValueTreeState parameterState;

private:
    /** Where the filters may put their centre: below 20 kHz and below Nyquist. */
    float maximumCutoffHz() const noexcept;
    void resetEngineState() noexcept;
    void storeInitialAnalysisValues() noexcept;
    bool engineStateIsFinite (float wetSum) const noexcept;

    juce::dsp::StateVariableTPTFilter<float> leftBandPass;
    juce::dsp::StateVariableTPTFilter<float> rightBandPass;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> frequencySmoothed { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> qSmoothed { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> saturationSmoothed { 0.0f };

    float envelopeStateDb = -120.0f;
    float averageStateDb = -60.0f;
    float previousDetectorDb = -120.0f;
    float gainReductionStateDb = 0.0f;

    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> detectorDb { -120.0f };
    std::atomic<float> envelopeDb { -120.0f };
    std::atomic<float> averageDb { -120.0f };
    std::atomic<float> thresholdDb { -24.0f };
    std::atomic<float> targetGainReductionDb { 0.0f };
    std::atomic<float> makeupDb { 0.0f };
    std::atomic<float> wetGainDb { 0.0f };
    std::atomic<float> saturationDriveDb { 0.0f };

    float thresholdStateDb = -24.0f;
    float makeupStateDb = 0.0f;
    double currentSampleRate = 44100.0;

    // Filter slots sized by the last prepare; 0 until the host prepares.
    int preparedChannels = 0;

    std::atomic<float>* frequencyParam = nullptr;
    std::atomic<float>* qParam = nullptr;
    std::atomic<float>* parallelAmountParam = nullptr;
    std::atomic<float>* saturationParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessavoreAudioProcessor)
};
