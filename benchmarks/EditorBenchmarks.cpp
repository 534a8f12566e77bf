// The editor repaints its analysis panel thirty times a second while it is open; these
// measure that repaint against the floor of filling the same area with one colour.

#include "PluginEditor.h"
#include "PluginEditorInspector.h"

#include <benchmark/benchmark.h>

namespace
{
struct EditorAt760x600
{
    EditorAt760x600()
    {
        TessavoreAudioProcessorEditor::DisplayedMeters meters;
        meters.gainReductionDb = 6.4f;
        meters.detectorDb = -18.2f;
        meters.envelopeDb = -21.7f;
        meters.averageDb = -26.3f;
        meters.thresholdDb = -31.0f;
        meters.targetGainReductionDb = 5.1f;
        meters.makeupDb = 3.9f;
        meters.wetGainDb = -2.5f;
        meters.saturationDriveDb = 11.8f;
        TessavoreEditorInspector::setDisplayedMeters (editor, meters);
    }

    juce::Rectangle<int> analysisBounds() const { return TessavoreEditorInspector::analysisBounds (editor); }

    TessavoreAudioProcessor processor;
    TessavoreAudioProcessorEditor editor { processor };
};

juce::Image panelImage (juce::Rectangle<int> area)
{
    return juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
}

/** What a tick's repaint costs: the editor and its children painted with the context clipped
    to the analysis panel, as the window does for the region the tick invalidated. */
void BM_AnalysisPanelRepaint (benchmark::State& state)
{
    EditorAt760x600 open;
    const auto area = open.analysisBounds();
    auto image = panelImage (area);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setOrigin (-area.getPosition());
        g.reduceClipRegion (area);
        open.editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

/** Reference: one opaque fill of the same area into the same kind of image. */
void BM_AnalysisPanelFillReference (benchmark::State& state)
{
    EditorAt760x600 open;
    const auto area = open.analysisBounds();
    auto image = panelImage (area);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::darkgrey);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

/** Reference: the two full-area passes under the meters, the opaque background gradient and
    the translucent panel, drawn alone with the same calls and the same clip. */
void BM_AnalysisPanelBackgroundReference (benchmark::State& state)
{
    EditorAt760x600 open;
    const auto area = open.analysisBounds();
    auto image = panelImage (area);
    const auto height = (float) open.editor.getHeight();

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setOrigin (-area.getPosition());
        g.reduceClipRegion (area);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff101217), 0.0f, 0.0f, juce::Colour (0xff17191c), 0.0f, height, false));
        g.fillRect (open.editor.getLocalBounds());
        g.setColour (juce::Colour (0xe615181e));
        g.fillRoundedRectangle (area.toFloat(), 12.0f);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

/** For scale: the whole window, as on opening or a resize. */
void BM_FullEditorPaint (benchmark::State& state)
{
    EditorAt760x600 open;
    auto image = panelImage (open.editor.getLocalBounds());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        open.editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
} // namespace

BENCHMARK (BM_AnalysisPanelRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AnalysisPanelFillReference)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AnalysisPanelBackgroundReference)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FullEditorPaint)->Unit (benchmark::kMicrosecond);
