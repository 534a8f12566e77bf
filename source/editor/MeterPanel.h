#pragma once

#include "ReadoutLayout.h"

#include "engine/AnalysisMeters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace tessavore::editor
{
/** The analysis panel's meter rows, drawn on the window that owns them: each row's caption,
    its bar and its readout, the values the bars show (eased toward the published values on
    every tick) and the repaint of the rows a tick changes.

    A tick repaints bars and nothing else, so the panel also keeps the window's static layers
    (everything under the children that only a resize changes) in an image, and copies from it
    just what lies under the bars. */
class MeterPanel
{
public:
    static constexpr int numRows = static_cast<int> (engine::metersByRow.size());

    // The easing is set per tick, so the panel says how often it is ticked.
    static constexpr int refreshIntervalMs = 33;

    /** Adds the row captions to the owner and repaints rows on it; paintStaticLayers draws
        the owner's static layers in its own coordinates. */
    MeterPanel (juce::Component& owner, std::function<void (juce::Graphics&)> paintStaticLayers);

    /** Places the rows, one every 24 px from the top of the area, and starts the static
        layers afresh: a new layout repaints the whole window. */
    void layOut (juce::Rectangle<int> rowsArea);

    /** Everything under the owner's children: the static layers, then the rows. */
    void paint (juce::Graphics& g);

    /** One refresh: eases the shown values toward the published ones and repaints the rows
        whose appearance that changes. Neither allocates nor locks. */
    void tick (const engine::AnalysisMeters& published);

    const engine::AnalysisMeters& getDisplayedMeters() const noexcept { return displayedMeters; }

    /** Puts the display in a chosen state, as if earlier ticks had led there: the rows that
        change are repainted, as a tick would. */
    void setDisplayedMeters (const engine::AnalysisMeters& meters);

    juce::Rectangle<int> getBarBounds (int row) const { return meterBarBounds.at ((size_t) row); }
    const juce::Label& getCaption (int row) const { return meterLabels.at ((size_t) row); }

    /** The panel's own layout of a readout, at baseline 0 from x = 0; false where it leaves
        the text to the shaper. */
    bool layOutReadout (const juce::String& text, float maxWidth, juce::GlyphArrangement& glyphs) const;

    /** Draws the static layers directly on every paint instead of from the cached image, to
        compare the two. */
    void setStaticLayersCached (bool shouldCache) noexcept { cacheStaticLayers = shouldCache; }

private:
    /** What one row shows on screen: its fill in whole pixels and its readout. The readout is
        kept as the value in whole tenths and its sign, which is all that the one-decimal text
        is made of, so comparing two of these needs no text at all. */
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

    /** Asks for a repaint of each row whose fill or readout the display values now change. */
    void repaintChangedMeters();
    int fillWidthOf (size_t row) const noexcept;
    MeterAppearance appearanceOf (size_t row) const noexcept;

    void drawStaticLayersFromCache (juce::Graphics& g);
    void drawStaticLayersOver (juce::Graphics& g, juce::Rectangle<int> area) const;
    void paintMeters (juce::Graphics& g) const;

    juce::Component& owner;
    const std::function<void (juce::Graphics&)> paintStaticLayers;

    std::array<juce::Label, numRows> meterLabels;
    std::array<juce::Rectangle<int>, numRows> meterBarBounds;

    engine::AnalysisMeters displayedMeters; // eased toward the published values

    // Lays out the readouts without shaping each new text.
    const ReadoutLayout readoutLayout;

    // What each row showed when it was last repainted: a tick repaints only the rows whose
    // appearance it changes, and a tick that moves nothing by a pixel repaints nothing.
    std::array<MeterAppearance, numRows> shownMeters;

    // The static layers rendered once at the display's pixel scale, drawn back with a plain
    // copy; rebuilt when the size or the scale changes, from the second paint at a new size
    // on. Turned off only to compare the cached drawing with the direct one.
    juce::Image staticLayers;
    float staticLayersScale = 0.0f;
    bool paintedAtThisSize = false;
    bool cacheStaticLayers = true;

    JUCE_DECLARE_NON_COPYABLE (MeterPanel)
};
} // namespace tessavore::editor
