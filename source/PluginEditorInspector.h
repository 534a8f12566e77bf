#pragma once

#include "PluginEditor.h"

/** Narrow access to the editor's layout, its smoothed meter values and its timer tick, for the
    tests, the benchmarks and the snapshot tool. The plug-in itself never includes this. */
struct TessavoreEditorInspector
{
    using Editor = TessavoreAudioProcessorEditor;

    static juce::Rectangle<int> headerBounds (const Editor& editor) { return editor.headerBounds; }
    static juce::Rectangle<int> brandBounds (const Editor& editor) { return editor.brandBounds; }
    static juce::Rectangle<int> controlsBounds (const Editor& editor) { return editor.controlsBounds; }
    static juce::Rectangle<int> analysisBounds (const Editor& editor) { return editor.analysisBounds; }
    static juce::Rectangle<int> meterBarBounds (const Editor& editor, int row) { return editor.meterBarBounds.at ((size_t) row); }

    static const juce::Label& titleLabel (const Editor& editor) { return editor.titleLabel; }
    static const juce::Label& subtitleLabel (const Editor& editor) { return editor.subtitleLabel; }
    static const juce::Label& analysisLabel (const Editor& editor) { return editor.analysisLabel; }
    static const juce::Label& gainOutputLabel (const Editor& editor) { return editor.gainOutputLabel; }
    static const juce::Label& meterLabel (const Editor& editor, int row) { return editor.meterLabels.at ((size_t) row); }

    /** Knobs and their captions in their left-to-right order: frequency, Q, saturation, parallel amount. */
    static std::array<const juce::Slider*, 4> knobs (const Editor& editor)
    {
        return { &editor.frequencySlider, &editor.qSlider, &editor.saturationSlider, &editor.parallelAmountSlider };
    }

    static std::array<const juce::Label*, 4> knobCaptions (const Editor& editor)
    {
        return { &editor.frequencyLabel, &editor.qLabel, &editor.saturationLabel, &editor.parallelAmountLabel };
    }

    /** The frequency knob, to turn it as a user would. */
    static juce::Slider& frequencySlider (Editor& editor) { return editor.frequencySlider; }

    static const tessavore::engine::AnalysisMeters& displayedMeters (const Editor& editor) { return editor.displayedMeters; }

    /** Puts the display in a chosen state, as if earlier ticks had led there: the rows that
        change are repainted, as a tick would. */
    static void setDisplayedMeters (Editor& editor, const tessavore::engine::AnalysisMeters& meters)
    {
        editor.displayedMeters = meters;
        editor.repaintChangedMeters();
    }

    /** Draws the static layers directly on every paint instead of from the cached image, to
        compare the two. */
    static void setStaticLayersCached (Editor& editor, bool shouldCache) { editor.cacheStaticLayers = shouldCache; }

    /** The editor's own layout of a meter readout, at baseline 0 from x = 0; false where it
        leaves the text to the shaper. */
    static bool layOutReadout (const Editor& editor, const juce::String& text, float maxWidth, juce::GlyphArrangement& glyphs)
    {
        return editor.layOutReadout (text, maxWidth, glyphs);
    }

    /** One refresh tick, exactly as the editor's timer runs it. */
    static void tick (Editor& editor) { editor.timerCallback(); }
};
