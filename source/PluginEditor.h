#pragma once

#include "PluginProcessor.h"
#include "editor/MeterPanel.h"
#include "editor/TessavoreLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

//==============================================================================
/** The plug-in window: title, four parameter knobs and the analysis panel with nine live meters. */
class TessavoreAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                            private juce::Timer
{
public:
    explicit TessavoreAudioProcessorEditor (TessavoreAudioProcessor& owner);
    ~TessavoreAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;

    /** Everything under the children that never changes between resizes: the background
        gradient, the three panels with their outlines and the analysis divider. */
    void paintStaticLayers (juce::Graphics& g) const;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    /** One knob's column: the knob, its caption above it, the attachment that binds the knob to
        its parameter, and the parameter. */
    struct KnobColumn
    {
        juce::Slider TessavoreAudioProcessorEditor::*knob;
        juce::Label TessavoreAudioProcessorEditor::*caption;
        std::unique_ptr<SliderAttachment> TessavoreAudioProcessorEditor::*attachment;
        const tessavore::ParameterSpec* parameter;
    };

    /** The knob columns in the order the window shows them, left to right. */
    static const std::array<KnobColumn, 4> knobColumns;

    // Read-only views of the layout, the meter panel and the timer tick, for the tests, the
    // benchmarks and the snapshot tool (see PluginEditorInspector.h).
    friend struct TessavoreEditorInspector;

    TessavoreAudioProcessor& processorRef;

    // Declared before every child so that it outlives them all.
    tessavore::editor::TessavoreLookAndFeel lookAndFeel;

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

    // Declared after the knobs so that they are destroyed first: no parameter change can reach
    // a destroyed knob while the window closes.
    std::unique_ptr<SliderAttachment> frequencyAttachment;
    std::unique_ptr<SliderAttachment> qAttachment;
    std::unique_ptr<SliderAttachment> parallelAmountAttachment;
    std::unique_ptr<SliderAttachment> saturationAttachment;

    juce::Rectangle<int> headerBounds;
    juce::Rectangle<int> brandBounds;
    juce::Rectangle<int> controlsBounds;
    juce::Rectangle<int> analysisBounds;

    tessavore::editor::MeterPanel meterPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessavoreAudioProcessorEditor)
};
