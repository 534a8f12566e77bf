/*
 * Pins the editor's layout in whole pixels. A table pairs a window size with a function that
 * measures one rectangle and the value expected of it, and a single open editor is resized through
 * the table. A second test checks by formula, over a grid of sizes, that the meter rows keep their
 * shape and stay inside the analysis panel. The last one covers the opening size and how requested
 * bounds are limited. Measurements go through Inspector, and each is taken after the resize it
 * belongs to.
 */
#include "EditorTestSupport.h"

#include <functional>

namespace
{
using namespace tessavore::test;
using Rect = juce::Rectangle<int>;

// One expectation: resize to width by height, call measure on the editor, compare with expected.
// The text in what serves only to name the case when it fails.
struct LayoutCase
{
    int width;
    int height;
    const char* what;
    std::function<Rect (const Editor&)> measure;
    Rect expected;
};

// The index is captured by value because the returned function is called long after this one has
// returned.
std::function<Rect (const Editor&)> knob (int index)
{
    return [index] (const Editor& e)
    { return Inspector::knobs (e)[(size_t) index]->getBounds(); };
}

std::function<Rect (const Editor&)> knobCaption (int index)
{
    return [index] (const Editor& e)
    { return Inspector::knobCaptions (e)[(size_t) index]->getBounds(); };
}

std::function<Rect (const Editor&)> rowCaption (int row)
{
    return [row] (const Editor& e)
    { return Inspector::meterPanel (e).getCaption (row).getBounds(); };
}

// Unlike a caption, which is a component with bounds of its own, a bar's rectangle is asked of the
// panel.
std::function<Rect (const Editor&)> bar (int row)
{
    return [row] (const Editor& e)
    { return Inspector::meterPanel (e).getBarBounds (row); };
}

const auto header = [] (const Editor& e)
{ return Inspector::headerBounds (e); };
const auto brand = [] (const Editor& e)
{ return Inspector::brandBounds (e); };
const auto controls = [] (const Editor& e)
{ return Inspector::controlsBounds (e); };
const auto analysis = [] (const Editor& e)
{ return Inspector::analysisBounds (e); };
const auto title = [] (const Editor& e)
{ return Inspector::titleLabel (e).getBounds(); };
const auto subtitle = [] (const Editor& e)
{ return Inspector::subtitleLabel (e).getBounds(); };
const auto analysisHeading = [] (const Editor& e)
{ return Inspector::analysisLabel (e).getBounds(); };
const auto gainOutputHeading = [] (const Editor& e)
{ return Inspector::gainOutputLabel (e).getBounds(); };

// The row cases come last and go back to 760 x 600 after other sizes, so they also fail if a
// layout depends on the sizes that came before it.
std::vector<LayoutCase> layoutCases()
{
    // Only the controls grow with the window's height. At 600 they run from 104 to 328, a gap of
    // 10 follows, and the analysis panel takes 338 to 582, leaving 18 below. Across, a knob column
    // is (696 - 30) / 4 = 166 (166.5 truncated), so columns start 176 apart at 32, 208, 384 and
    // 560, and each knob sits 4 in from both sides of its column, 158 wide.
    std::vector<LayoutCase> cases {
        { 760, 600, "headerBounds", header, { 18, 18, 724, 76 } },
        { 760, 600, "brandBounds", brand, { 468, 8, 258, 57 } },
        { 760, 600, "controlsBounds", controls, { 18, 104, 724, 224 } },
        { 760, 600, "analysisBounds", analysis, { 18, 338, 724, 244 } },
        { 760, 600, "titleLabel", title, { 34, 30, 692, 30 } },
        { 760, 600, "subtitleLabel", subtitle, { 34, 60, 692, 18 } },
        { 760, 600, "frequency caption", knobCaption (0), { 32, 114, 166, 20 } },
        { 760, 600, "q caption", knobCaption (1), { 208, 114, 166, 20 } },
        { 760, 600, "saturation caption", knobCaption (2), { 384, 114, 166, 20 } },
        { 760, 600, "parallel amount caption", knobCaption (3), { 560, 114, 166, 20 } },
        { 760, 600, "frequency knob", knob (0), { 36, 136, 158, 182 } },
        { 760, 600, "q knob", knob (1), { 212, 136, 158, 182 } },
        { 760, 600, "saturation knob", knob (2), { 388, 136, 158, 182 } },
        { 760, 600, "parallel amount knob", knob (3), { 564, 136, 158, 182 } },
        { 760, 600, "analysisLabel", analysisHeading, { 32, 348, 348, 16 } },
        { 760, 600, "gainOutputLabel", gainOutputHeading, { 380, 348, 348, 16 } },

        { 620, 520, "controlsBounds", controls, { 18, 104, 584, 144 } },
        { 620, 520, "analysisBounds", analysis, { 18, 258, 584, 244 } },
        { 620, 520, "brandBounds", brand, { 375, 8, 211, 49 } },
        // knobWidth (556 - 30) / 4 = 131, columns 10 apart, each knob 123 x 102.
        { 620, 520, "frequency knob", knob (0), { 36, 136, 123, 102 } },
        { 620, 520, "parallel amount knob", knob (3), { 459, 136, 123, 102 } },
        { 620, 520, "ninth row bar", bar (8), { 132, 487, 452, 10 } },

        { 980, 760, "controlsBounds", controls, { 18, 104, 944, 384 } },
        { 980, 760, "analysisBounds", analysis, { 18, 498, 944, 244 } },
        { 980, 760, "brandBounds", brand, { 613, 8, 333, 72 } },
        // knobWidth (916 - 30) / 4 = 221 (221.5 truncated), each knob 213 x 342.
        { 980, 760, "frequency knob", knob (0), { 36, 136, 213, 342 } },
        { 980, 760, "parallel amount knob", knob (3), { 729, 136, 213, 342 } },
        { 980, 760, "ninth row bar", bar (8), { 132, 727, 812, 10 } },

        // Brand sizes: 625 x 0.34 = 212.5 rounds to even, 675 x 0.34 = 229.5 to 230,
        // 700 x 0.095 = 66.5 to 66.
        { 625, 600, "brandBounds", brand, { 379, 8, 212, 57 } },
        { 675, 600, "brandBounds", brand, { 411, 8, 230, 57 } },
        { 760, 700, "brandBounds", brand, { 468, 8, 258, 66 } },
    };

    // Every analysis row one 24 px step below the last, the ninth included.
    for (int row = 0; row < MeterPanel::numRows; ++row)
    {
        // The ninth caption has no room to spare: 370 + 24 * 8 = 562, and 562 + 20 = 582 is
        // exactly the panel's bottom edge.
        cases.push_back ({ 760, 600, "row caption", rowCaption (row), { 32, 370 + 24 * row, 96, 20 } });
        // Starting 5 below the caption's top centres the 10 px bar on the 20 px caption.
        cases.push_back ({ 760, 600, "meter bar", bar (row), { 132, 375 + 24 * row, 592, 10 } });
    }

    return cases;
}

TEST (EditorLayout, RectanglesAtKnownSizes)
{
    OpenEditor open;

    for (const auto& layoutCase : layoutCases())
    {
        // Resizing lays the children out before it returns, so the measurement needs no message
        // loop.
        open.editor.setSize (layoutCase.width, layoutCase.height);
        EXPECT_EQ (layoutCase.measure (open.editor), layoutCase.expected)
            << layoutCase.what << " at " << layoutCase.width << " x " << layoutCase.height;
    }
}

// The ninth row used to get a bar of no height; at every allowed size all nine rows must be
// whole: the same height and width, one pitch apart, inside the analysis panel.
TEST (EditorLayout, AllNineMeterRowsAreWholeAtEverySize)
{
    OpenEditor open;
    std::vector<int> widths, heights;

    // Both steps divide their ranges evenly, so the smallest and largest sizes are included: nine
    // widths by nine heights, 81 sizes.
    for (int width = 620; width <= 980; width += 45)
        widths.push_back (width);

    for (int height = 520; height <= 760; height += 30)
        heights.push_back (height);

    for (const auto width : widths)
    {
        for (const auto height : heights)
        {
            open.editor.setSize (width, height);
            const auto panel = Inspector::analysisBounds (open.editor);
            const auto firstBar = Inspector::meterPanel (open.editor).getBarBounds (0);

            for (int row = 0; row < MeterPanel::numRows; ++row)
            {
                const auto meterBar = Inspector::meterPanel (open.editor).getBarBounds (row);
                const auto caption = Inspector::meterPanel (open.editor).getCaption (row).getBounds();
                SCOPED_TRACE (testing::Message() << "row " << row << " at " << width << " x " << height);

                // The height needs its own check, since a bar of no height would still count as
                // contained in the panel.
                EXPECT_EQ (meterBar.getHeight(), 10);
                EXPECT_EQ (meterBar.getWidth(), width - 168);
                EXPECT_EQ (meterBar.getX(), firstBar.getX());
                // Measured from the first bar, this proves the pitch but not the position, which
                // the table of known sizes pins.
                EXPECT_EQ (meterBar.getY(), firstBar.getY() + 24 * row);
                EXPECT_EQ (caption.getHeight(), 20);
                EXPECT_TRUE (panel.contains (meterBar));
                EXPECT_TRUE (panel.contains (caption));
            }
        }
    }
}

TEST (EditorLayout, OpensAtInitialSizeAndHostRequestsAreKeptWithinLimits)
{
    OpenEditor open;
    EXPECT_EQ (open.editor.getLocalBounds(), Rect (0, 0, 760, 600));
    EXPECT_TRUE (open.editor.isResizable());
    EXPECT_EQ (open.editor.resizableCorner, nullptr);

    // Width and height are limited separately: 2000 x 100 is cut to the largest width and raised
    // to the smallest height, while 700 x 650 lies within both ranges and passes unchanged.
    const struct
    {
        Rect requested, granted;
    } requests[] = {
        { { 0, 0, 2000, 100 }, { 0, 0, 980, 520 } },
        { { 0, 0, 300, 900 }, { 0, 0, 620, 760 } },
        { { 0, 0, 700, 650 }, { 0, 0, 700, 650 } },
    };

    for (const auto& request : requests)
    {
        open.editor.setBoundsConstrained (request.requested);
        EXPECT_EQ (open.editor.getBounds(), request.granted) << request.requested.toString();
        // Shows that the layout followed the granted size, not the requested one: a request 100
        // high is granted 520, which gives controls of 520 - 376 = 144.
        EXPECT_EQ (Inspector::controlsBounds (open.editor).getHeight(), request.granted.getHeight() - 376);
    }
}
} // namespace
