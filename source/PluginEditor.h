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
    static constexpr int numMeterRows = static_cast<int> (tessavore::engine::meters.size());

    explicit TessavoreAudioProcessorEditor (TessavoreAudioProcessor& owner);
    ~TessavoreAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** The readout drawn on a meter bar: the value with one decimal place, then " dB". */
    static juce::String formatMeterValue (float valueDb);

private:
    /** What one analysis row shows on screen: its fill in whole pixels and its readout. The
        readout is kept as the value in whole tenths and its sign, which is all that the
        one-decimal text is made of, so comparing two of these needs no text at all. */
    struct MeterAppearance
    {
        int fillWidth = -1;
        bool negative = false;
        double tenths = 0.0;

        bool operator== (const MeterAppearance& other) const noexcept
        {
            return fillWidth == other.fillWidth && negative == other.negative && juce::exactlyEqual (tenths, other.tenths);
        }

        bool operator!= (const MeterAppearance& other) const noexcept { return ! operator== (other); }
    };

    class ReadoutLayout;

    void timerCallback() override;

    /** Asks for a repaint of each row whose fill or readout the display values now change. */
    void repaintChangedMeters();
    int fillWidthOf (size_t row) const noexcept;
    MeterAppearance appearanceOf (size_t row) const noexcept;

    /** Everything under the children that never changes between resizes: the background
        gradient, the three panels with their outlines and the analysis divider. */
    void paintStaticLayers (juce::Graphics& g) const;
    void drawStaticLayersFromCache (juce::Graphics& g);
    void drawStaticLayersOver (juce::Graphics& g, juce::Rectangle<int> area) const;
    void paintMeters (juce::Graphics& g) const;
    bool layOutReadout (const juce::String& text, float maxWidth, juce::GlyphArrangement& glyphs) const;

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

    tessavore::engine::AnalysisMeters displayedMeters; // eased toward the published values

    // Lays out the meter readouts without shaping each new text.
    std::unique_ptr<const ReadoutLayout> readoutLayout;

    // What each row showed when it was last repainted: a tick repaints only the rows whose
    // appearance it changes, and a tick that moves nothing by a pixel repaints nothing.
    std::array<MeterAppearance, numMeterRows> shownMeters;

    // The static layers rendered once at the display's pixel scale, drawn back with a plain
    // copy; rebuilt when the size or the scale changes, from the second paint at a new size
    // on. Turned off only to compare the cached drawing with the direct one.
    juce::Image staticLayers;
    float staticLayersScale = 0.0f;
    bool paintedAtThisSize = false;
    bool cacheStaticLayers = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessavoreAudioProcessorEditor)
};
