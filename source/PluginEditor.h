#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

//==============================================================================
/** The plug-in window: title, four parameter knobs and the analysis panel with nine live meters. */
class TessavoreAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                            private juce::Timer
{
public:
    /** The display-smoothed analysis values, one per analysis row, in row order. */
    struct DisplayedMeters
    {
        float gainReductionDb = 0.0f;
        float detectorDb = -120.0f;
        float envelopeDb = -120.0f;
        float averageDb = -120.0f;
        float thresholdDb = -24.0f;
        float targetGainReductionDb = 0.0f;
        float makeupDb = 0.0f;
        float wetGainDb = 0.0f;
        float saturationDriveDb = 0.0f;
    };

    static constexpr int numMeterRows = 9;

    explicit TessavoreAudioProcessorEditor (TessavoreAudioProcessor& owner);
    ~TessavoreAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** The readout drawn on a meter bar: the value with one decimal place, then " dB". */
    static juce::String formatMeterValue (float valueDb);

private:
    void timerCallback() override;
    void paintMeters (juce::Graphics& g) const;

    // Read-only views of the layout and the meter state, plus the timer tick, for the tests,
    // the benchmarks and the snapshot tool (see PluginEditorInspector.h).
    friend struct TessavoreEditorInspector;

    TessavoreAudioProcessor& processorRef;

    // Declared before every child so that it outlives them all.
    std::unique_ptr<juce::LookAndFeel_V4> editorLookAndFeel;

    juce::Slider frequencySlider;
    juce::Slider qSlider;
    juce::Slider parallelAmountSlider;
    juce::Slider saturationSlider;

    juce::Label frequencyLabel;
    juce::Label qLabel;
    juce::Label parallelAmountLabel;
    juce::Label saturationLabel;
    juce::Label titleLabel;
    juce::Label subtitleLabel;
    juce::Label analysisLabel;
    juce::Label gainOutputLabel;
    std::array<juce::Label, numMeterRows> meterLabels;

    // Declared after the knobs so that they are destroyed first: no parameter change can reach
    // a destroyed knob while the window closes.
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::unique_ptr<SliderAttachment> frequencyAttachment;
    std::unique_ptr<SliderAttachment> qAttachment;
    std::unique_ptr<SliderAttachment> parallelAmountAttachment;
    std::unique_ptr<SliderAttachment> saturationAttachment;

    juce::Rectangle<int> headerBounds;
    juce::Rectangle<int> brandBounds;
    juce::Rectangle<int> controlsBounds;
    juce::Rectangle<int> analysisBounds;
    std::array<juce::Rectangle<int>, numMeterRows> meterBarBounds;

    DisplayedMeters displayedMeters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessavoreAudioProcessorEditor)
};
