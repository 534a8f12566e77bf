#pragma once

#include "PluginEditor.h"

#include <array>

/** Narrow access to the editor's layout, its children, its meter panel and its timer tick, for
    the tests, the benchmarks and the snapshot tool. The plug-in itself never includes this. */
struct TessavoreEditorInspector
{
    using Editor = TessavoreAudioProcessorEditor;

    static juce::Rectangle<int> headerBounds (const Editor& editor) { return editor.headerBounds; }
    static juce::Rectangle<int> brandBounds (const Editor& editor) { return editor.brandBounds; }
    static juce::Rectangle<int> controlsBounds (const Editor& editor) { return editor.controlsBounds; }
    static juce::Rectangle<int> analysisBounds (const Editor& editor) { return editor.analysisBounds; }

    static const juce::Label& titleLabel (const Editor& editor) { return editor.titleLabel; }
    static const juce::Label& subtitleLabel (const Editor& editor) { return editor.subtitleLabel; }
    static const juce::Label& analysisLabel (const Editor& editor) { return editor.analysisLabel; }
    static const juce::Label& gainOutputLabel (const Editor& editor) { return editor.gainOutputLabel; }

    /** Knobs and their captions in their left-to-right order: frequency, Q, saturation, parallel amount. */
    static std::array<const juce::Slider*, 4> knobs (const Editor& editor)
    {
        std::array<const juce::Slider*, 4> knobs {};

        for (size_t i = 0; i < knobs.size(); ++i)
            knobs[i] = &(editor.*Editor::knobColumns[i].knob);

        return knobs;
    }

    static std::array<const juce::Label*, 4> knobCaptions (const Editor& editor)
    {
        std::array<const juce::Label*, 4> captions {};

        for (size_t i = 0; i < captions.size(); ++i)
            captions[i] = &(editor.*Editor::knobColumns[i].caption);

        return captions;
    }

    /** The frequency knob, to turn it as a user would. */
    static juce::Slider& frequencySlider (Editor& editor) { return editor.frequencySlider; }

    /** The meter rows: their bars, captions and shown values. */
    static tessavore::editor::MeterPanel& meterPanel (Editor& editor) { return editor.meterPanel; }
    static const tessavore::editor::MeterPanel& meterPanel (const Editor& editor) { return editor.meterPanel; }

    /** One refresh tick, exactly as the editor's timer runs it. */
    static void tick (Editor& editor) { editor.timerCallback(); }
};
