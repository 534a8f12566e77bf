#pragma once

#include "ReadoutGlyphAtlas.h"
#include "ReadoutLayout.h"

#include "meta/AnalysisMeters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

namespace tessavore::editor
{
/** The analysis panel's meter rows, drawn on the window that owns them: each row's caption,
    its bar and its readout, the values the bars show (eased toward the published values on
    every tick) and the repaint of the rows a tick changes.

    A tick repaints bars and nothing else, so the panel also keeps the window's static layers
    (everything under the children that only a resize changes) and the bars' empty tracks in an
    image. At a whole number of physical pixels per logical pixel, each bar is then put
    together in an image of its own from that one, its fill and its readout's glyphs, all at
    the display's scale and with the renderer's own arithmetic, and a repaint copies those
    images: the same pixels as drawing the bars, at the cost of a copy. A tick then repaints
    only the columns of a bar that it changes, and the bar's image is brought up to date in
    those columns alone. */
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

    /** One refresh: eases the shown values toward the published ones and repaints what of the
        rows that changes. Neither allocates nor locks. */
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

    /** Draws everything directly on every paint instead of from the cached images, to compare
        the two. */
    void setStaticLayersCached (bool shouldCache) noexcept { cacheStaticLayers = shouldCache; }

private:
    /** What one row shows on screen: its fill in whole pixels and its readout. */
    struct MeterAppearance
    {
        int fillWidth = -1;
        ReadoutValue readout;

        bool operator== (const MeterAppearance& other) const noexcept { return fillWidth == other.fillWidth && readout == other.readout; }

        bool operator!= (const MeterAppearance& other) const noexcept { return ! operator== (other); }
    };

    /** Asks for a repaint of each row whose fill or readout the display values now change. */
    void repaintChangedMeters();
    int fillWidthOf (size_t row) const noexcept;
    MeterAppearance appearanceOf (size_t row) const noexcept;

    void paintFromCache (juce::Graphics& g);
    void drawStaticLayersOver (juce::Graphics& g, juce::Rectangle<int> area) const;
    void paintMeters (juce::Graphics& g) const;
    void paintMeter (juce::Graphics& g, size_t row, bool withTrack) const;
    void paintTrack (juce::Graphics& g, size_t row) const;

    /** Brings the row's image up to date with what the row shows; false where the row has to
        be drawn directly instead. */
    bool composeRow (size_t row, int pixelScale);

    /** Columns of a bar and its margin, counted from the bar's left edge. */
    struct ColumnSpans
    {
        std::array<juce::Range<int>, 2> spans;
        int count = 0;
    };

    /** The columns whose pixels can differ between the row showing one appearance and another:
        where either fill's end is rounded or lies between the two, and where either readout's
        glyphs stand; at most two spans, apart. */
    ColumnSpans changedColumns (size_t row, const MeterAppearance& before, const MeterAppearance& now) const noexcept;

    /** The columns the readout's glyphs touch; none where the shaper lays it out. */
    std::optional<juce::Range<int>> readoutColumns (size_t row, const MeterAppearance& appearance) const noexcept;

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

    // Each bar and the pixel column after it, as last put together at the static layers'
    // scale, and what the row showed then. A fill width of -1 marks an image to be made anew.
    std::array<juce::Image, numRows> rowImages;
    std::array<MeterAppearance, numRows> rowImageShows;

    // The readout glyphs at the static layers' scale, rendered as the rows need them.
    ReadoutGlyphAtlas readoutGlyphs;

    // Whether the last paint from the static layers drew the rows from their images; until
    // the next layout, a tick then repaints only the columns of a bar that change.
    bool rowsDrawnFromImages = false;

    JUCE_DECLARE_NON_COPYABLE (MeterPanel)
};
} // namespace tessavore::editor
