// The editor draws its static layers (background, panels, divider, the bars' empty tracks)
// once into an image and copies that back on every paint; at a whole number of physical
// pixels per logical pixel it puts each bar together in an image of its own, and a refresh
// repaints only the parts of bars that changed. These check all of it against the editor's
// direct drawing, pixel for pixel, at the window's smallest, initial and largest sizes and at
// one, one and a half and two physical pixels per logical pixel.

#include "BusyMeters.h"
#include "EditorTestSupport.h"

#include <cmath>

namespace
{
using namespace tessavore::test;

struct PixelDifference
{
    int pixels = 0;
    int largestStep = 0;
};

PixelDifference compare (const juce::Image& a, const juce::Image& b)
{
    PixelDifference difference;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            const auto step = std::max ({ std::abs (p.getRed() - q.getRed()),
                                          std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()),
                                          std::abs (p.getAlpha() - q.getAlpha()) });

            if (step > 0)
            {
                ++difference.pixels;
                difference.largestStep = std::max (difference.largestStep, step);
            }
        }
    }

    return difference;
}

juce::Image renderDirectly (Editor& editor, float scale)
{
    Inspector::meterPanel (editor).setStaticLayersCached (false);
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    Inspector::meterPanel (editor).setStaticLayersCached (true);
    return image;
}

const std::pair<int, int> windowSizes[] = { { 620, 520 }, { 760, 600 }, { 980, 760 } };
// Two whole scales, at which the rows are put together in images of their own and repaint
// only the columns that change, and a fractional one, at which they are drawn directly.
const float pixelScales[] = { 1.0f, 1.5f, 2.0f };

// One editor goes through every size and scale, changing one of the two at each step, so
// each cached paint follows a change of size alone or of scale alone and must have rebuilt
// its image; the second paint at the same size and scale copies the image the first built.
TEST (EditorCachedPaint, MatchesTheDirectPaintAtEverySizeAndScale)
{
    OpenEditor open;
    Inspector::meterPanel (open.editor).setDisplayedMeters (busyMeters (-0.04f));

    const struct
    {
        int width, height;
        float scale;
    } steps[] = { { 760, 600, 1.0f }, { 760, 600, 2.0f }, { 620, 520, 2.0f }, { 620, 520, 1.0f }, { 980, 760, 1.0f }, { 980, 760, 2.0f }, { 980, 760, 1.5f } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << step.width << " x " << step.height << " at scale " << step.scale);
        open.editor.setSize (step.width, step.height);

        const auto direct = renderDirectly (open.editor, step.scale);
        const auto firstCached = open.editor.createComponentSnapshot (open.editor.getLocalBounds(), true, step.scale);
        const auto secondCached = open.editor.createComponentSnapshot (open.editor.getLocalBounds(), true, step.scale);

        ASSERT_EQ (direct.getBounds(), juce::Rectangle<int> (juce::roundToInt ((float) step.width * step.scale), juce::roundToInt ((float) step.height * step.scale)));

        for (const auto* cached : { &firstCached, &secondCached })
        {
            const auto difference = compare (*cached, direct);
            EXPECT_EQ (difference.pixels, 0) << "largest step " << difference.largestStep;
        }
    }
}

// Every width a fill can have, from empty to full, with the readouts that come with them:
// the bar as put together in its own image against the bar drawn directly, both painted as a
// window paints them, at the window's origin. The clip takes the bar's rows across the whole
// window: drawn directly, shapes that cross a clip's edge lose a level in the column inside
// it, and the panel behind the bar crosses the edge of the bar's own area.
TEST (EditorCachedPaint, EveryFillWidthMatchesTheDirectPaint)
{
    OpenEditor open;
    auto& panel = Inspector::meterPanel (open.editor);
    constexpr int row = 4; // the threshold: empty at -54 dB, full at -8 dB
    const auto barArea = panel.getBarBounds (row).withTrimmedRight (-1);

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (testing::Message() << "scale " << scale);
        const auto physicalArea = (barArea.toFloat() * scale).getSmallestIntegerContainer();
        const auto canvas = [&]
        { return juce::Image (juce::Image::RGB, juce::roundToInt (760 * scale), juce::roundToInt (600 * scale), true, juce::SoftwareImageType()); };
        auto cached = canvas();
        auto direct = canvas();

        const auto paintBar = [&] (juce::Image& image, bool fromImages)
        {
            panel.setStaticLayersCached (fromImages);
            juce::Graphics g (image);
            g.reduceClipRegion (physicalArea.withX (0).withWidth (image.getWidth()));
            g.addTransform (juce::AffineTransform::scale (scale));
            open.editor.paintEntireComponent (g, true);
            panel.setStaticLayersCached (true);
        };

        // 0.03 dB steps, finer than the 0.078 dB a pixel of fill stands for, past both ends.
        tessavore::engine::AnalysisMeters meters;
        int differing = 0;

        for (int step = 0; step <= 1700; ++step)
        {
            meters.thresholdDb = -56.0f + 0.03f * (float) step;
            panel.setDisplayedMeters (meters);
            paintBar (direct, false);
            paintBar (cached, true);

            const juce::Image::BitmapData cachedPixels (cached, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData directPixels (direct, juce::Image::BitmapData::readOnly);

            for (int y = physicalArea.getY(); y < physicalArea.getBottom(); ++y)
                for (int x = physicalArea.getX(); x < physicalArea.getRight(); ++x)
                    differing += cachedPixels.getPixelColour (x, y) != directPixels.getPixelColour (x, y) ? 1 : 0;
        }

        EXPECT_EQ (differing, 0);
    }
}

/** A window's backing store, painted the way a window repaints: everything once, then only
    the areas the editor invalidates, each wiped first so that a pixel the repaint fails to
    cover shows up. */
class SimulatedWindow
{
public:
    SimulatedWindow (Editor& editorToShow, float pixelScale)
        : editor (editorToShow),
          scale (pixelScale),
          backing (juce::Image::ARGB,
                   juce::roundToInt ((float) editor.getWidth() * scale),
                   juce::roundToInt ((float) editor.getHeight() * scale),
                   true,
                   juce::SoftwareImageType())
    {
        paint (juce::RectangleList<int> (editor.getLocalBounds()));
    }

    void repaint (const std::vector<juce::Rectangle<int>>& areas)
    {
        juce::RectangleList<int> region;

        for (const auto& area : areas)
            region.add (area);

        if (region.isEmpty())
            return;

        {
            juce::Graphics g (backing);
            g.setColour (juce::Colours::magenta);
            g.fillRectList (inPhysicalPixels (region));
        }

        paint (region);
    }

    const juce::Image& pixels() const { return backing; }

private:
    // As a window does: the region to repaint is clipped in physical pixels, and only then is
    // the scale applied for the component to draw in logical pixels.
    void paint (const juce::RectangleList<int>& region)
    {
        juce::Graphics g (backing);
        g.reduceClipRegion (inPhysicalPixels (region));
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);
    }

    juce::RectangleList<int> inPhysicalPixels (const juce::RectangleList<int>& region) const
    {
        juce::RectangleList<int> physical;

        for (const auto& area : region)
            physical.add ((area.toFloat() * scale).getSmallestIntegerContainer());

        return physical;
    }

    Editor& editor;
    const float scale;
    juce::Image backing;
};

// With audio running, the window that only ever repaints what the ticks invalidate shows
// exactly what a fresh direct paint of the whole editor shows, tick after tick: nothing a
// tick changes lies outside the bars it repaints, and a repaint covers every pixel it claims.
TEST (EditorCachedPaint, WindowRepaintedTickByTickMatchesAFreshDirectPaint)
{
    for (const auto& [width, height] : windowSizes)
    {
        for (const auto scale : pixelScales)
        {
            SCOPED_TRACE (testing::Message() << width << " x " << height << " at scale " << scale);

            OpenEditor open;
            open.editor.setSize (width, height);
            auto& recorder = recordRepaints (open.editor);

            open.processor.prepareToPlay (48000.0, 512);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            juce::Random random (4);

            SimulatedWindow window (open.editor, scale);
            int rowsRepainted = 0;

            for (int tick = 0; tick < 24; ++tick)
            {
                // Loud noise, then silence: every meter rises, then falls.
                const auto level = tick < 12 ? 0.9f : 0.0f;

                for (int block = 0; block < 3; ++block)
                {
                    for (int channel = 0; channel < 2; ++channel)
                        for (int i = 0; i < buffer.getNumSamples(); ++i)
                            buffer.setSample (channel, i, level * (random.nextFloat() * 2.0f - 1.0f));

                    open.processor.processBlock (buffer, midi);
                }

                recorder.requests.clear();
                Inspector::tick (open.editor);
                rowsRepainted += (int) recorder.requests.size();
                window.repaint (recorder.requests);

                const auto difference = compare (window.pixels(), renderDirectly (open.editor, scale));
                ASSERT_EQ (difference.pixels, 0) << "after tick " << tick << ", largest step " << difference.largestStep;
            }

            EXPECT_GT (rowsRepainted, 24 * 3);
        }
    }
}
} // namespace
