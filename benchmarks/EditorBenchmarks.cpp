// The editor refreshes its meters thirty times a second while it is open; these measure what
// one refresh costs, the tick and the repaint it asks for, against the floor of filling the
// analysis panel once with one colour, and the whole window's paint for scale.

#include "BusyMeters.h"
#include "PluginEditor.h"
#include "PluginEditorInspector.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using Editor = TessavoreAudioProcessorEditor;
using Inspector = TessavoreEditorInspector;

/** Takes the editor's repaint requests where a window would: the areas a tick invalidated. */
class RepaintCollector final : public juce::CachedComponentImage
{
public:
    explicit RepaintCollector (juce::RectangleList<int>& areasToCollect) : areas (areasToCollect) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return false; }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false;
    }

    void releaseResources() override {}

private:
    juce::RectangleList<int>& areas;
};

struct OpenEditor
{
    OpenEditor()
    {
        editor.setVisible (true);
        editor.setCachedComponentImage (std::make_unique<RepaintCollector> (invalidated).release());
        Inspector::meterPanel (editor).setDisplayedMeters (busyMeters());
    }

    ~OpenEditor() { editor.setCachedComponentImage (nullptr); }

    juce::Rectangle<int> analysisBounds() const { return Inspector::analysisBounds (editor); }

    /** Paints what the window would paint for the invalidated areas, into a canvas that
        covers the given area, and forgets them. */
    void paintInvalidated (juce::Image& canvas, juce::Point<int> canvasOrigin)
    {
        if (! invalidated.isEmpty())
        {
            juce::Graphics g (canvas);
            g.setOrigin (-canvasOrigin);
            g.reduceClipRegion (invalidated);
            editor.paintEntireComponent (g, true);
        }

        invalidated.clear();
    }

    TessavoreAudioProcessor processor;
    Editor editor { processor };
    juce::RectangleList<int> invalidated;
};

juce::Image canvasFor (juce::Rectangle<int> area)
{
    return juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
}

/** One refresh while audio plays, at 760 x 600: every meter moves, and the window repaints
    what the tick invalidated. The processor publishes its idle values, and each iteration
    starts again from the same displayed values, painted as the refresh before would have
    left them on screen. */
void BM_AnalysisPanelRepaint (benchmark::State& state)
{
    OpenEditor open;
    const auto area = open.analysisBounds();
    auto canvas = canvasFor (area);
    int areasRepainted = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        Inspector::meterPanel (open.editor).setDisplayedMeters (busyMeters());
        open.paintInvalidated (canvas, area.getPosition());
        state.ResumeTiming();

        Inspector::tick (open.editor);
        areasRepainted = open.invalidated.getNumRectangles();
        open.paintInvalidated (canvas, area.getPosition());
        benchmark::DoNotOptimize (canvas.getPixelAt (0, 0));
    }

    state.counters["areas"] = areasRepainted;
}

/** As above, but every refresh shows readouts that no recent one showed, as while audio
    plays: the start values move by a tenth of a decibel per iteration, over 200 steps, more
    texts than the framework keeps laid out. */
void BM_AnalysisPanelRepaintNewReadouts (benchmark::State& state)
{
    OpenEditor open;
    const auto area = open.analysisBounds();
    auto canvas = canvasFor (area);
    int step = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto meters = busyMeters();
        const auto offset = 0.1f * (float) (step++ % 200) - 10.0f;

        for (auto* value : { &meters.gainReductionDb, &meters.detectorDb, &meters.envelopeDb, &meters.averageDb, &meters.thresholdDb, &meters.targetGainReductionDb, &meters.makeupDb, &meters.wetGainDb, &meters.saturationDriveDb })
            *value -= offset;

        Inspector::meterPanel (open.editor).setDisplayedMeters (meters);
        open.paintInvalidated (canvas, area.getPosition());
        state.ResumeTiming();

        Inspector::tick (open.editor);
        open.paintInvalidated (canvas, area.getPosition());
        benchmark::DoNotOptimize (canvas.getPixelAt (0, 0));
    }
}

/** One refresh with the display settled on what the processor publishes. */
void BM_AnalysisPanelIdleTick (benchmark::State& state)
{
    OpenEditor open;
    Inspector::meterPanel (open.editor).setDisplayedMeters ({});
    const auto area = open.analysisBounds();
    auto canvas = canvasFor (area);
    int areasRepainted = 0;

    for (auto _ : state)
    {
        Inspector::tick (open.editor);
        areasRepainted = open.invalidated.getNumRectangles();
        open.paintInvalidated (canvas, area.getPosition());
        benchmark::DoNotOptimize (canvas.getPixelAt (0, 0));
    }

    state.counters["areas"] = areasRepainted;
}

/** The whole analysis panel repainted, as when the host invalidates that part of the window. */
void BM_AnalysisPanelFullRepaint (benchmark::State& state)
{
    OpenEditor open;
    const auto area = open.analysisBounds();
    auto canvas = canvasFor (area);

    for (auto _ : state)
    {
        open.invalidated = area;
        open.paintInvalidated (canvas, area.getPosition());
        benchmark::DoNotOptimize (canvas.getPixelAt (0, 0));
    }
}

/** Reference: one opaque fill of the analysis panel's area into the same kind of image. */
void BM_AnalysisPanelFillReference (benchmark::State& state)
{
    OpenEditor open;
    auto canvas = canvasFor (open.analysisBounds());

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        g.fillAll (juce::Colours::darkgrey);
        benchmark::DoNotOptimize (canvas.getPixelAt (0, 0));
    }
}

/** Reference: the two full-area passes under the meters, the opaque background gradient and
    the translucent panel, drawn alone with the same calls and the same clip. */
void BM_AnalysisPanelBackgroundReference (benchmark::State& state)
{
    OpenEditor open;
    const auto area = open.analysisBounds();
    auto canvas = canvasFor (area);
    const auto height = (float) open.editor.getHeight();

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        g.setOrigin (-area.getPosition());
        g.reduceClipRegion (area);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff101217), 0.0f, 0.0f, juce::Colour (0xff17191c), 0.0f, height, false));
        g.fillRect (open.editor.getLocalBounds());
        g.setColour (juce::Colour (0xe615181e));
        g.fillRoundedRectangle (area.toFloat(), 12.0f);
        benchmark::DoNotOptimize (canvas.getPixelAt (0, 0));
    }
}

/** For scale: the whole window, as when the host exposes it again. */
void BM_FullEditorPaint (benchmark::State& state)
{
    OpenEditor open;
    auto canvas = canvasFor (open.editor.getLocalBounds());

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        open.editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (canvas.getPixelAt (0, 0));
    }
}

/** The whole window after each step of a resize: the layout, then the first paint at the
    new size. */
void BM_FullEditorPaintAfterResize (benchmark::State& state)
{
    OpenEditor open;
    auto canvas = canvasFor ({ 762, 601 });
    bool wider = false;

    for (auto _ : state)
    {
        wider = ! wider;
        open.editor.setSize (wider ? 762 : 760, wider ? 601 : 600);
        juce::Graphics g (canvas);
        open.editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (canvas.getPixelAt (0, 0));
    }
}
} // namespace

BENCHMARK (BM_AnalysisPanelRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AnalysisPanelRepaintNewReadouts)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AnalysisPanelIdleTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AnalysisPanelFullRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AnalysisPanelFillReference)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AnalysisPanelBackgroundReference)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FullEditorPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FullEditorPaintAfterResize)->Unit (benchmark::kMicrosecond);
