// The editor opened through the built bundle in a real X11 window, as a Linux DAW shows it.
// Runs under Xvfb (see tests/CMakeLists.txt).

#include "HostHarness.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
const juce::File bundle { TESSAVORE_BUNDLE_PATH };

// Xlib's default handler exits the process, and BadWindow errors do arrive while embedded
// plug-in windows are torn down.
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Grabs an area of the X screen, as the user would see it. */
juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);

    if (auto* grabbed = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                   static_cast<unsigned> (area.getWidth()), static_cast<unsigned> (area.getHeight()), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (grabbed, x, y);
                image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> ((pixel >> 16) & 0xff), static_cast<juce::uint8> ((pixel >> 8) & 0xff), static_cast<juce::uint8> (pixel & 0xff)));
            }

        XDestroyImage (grabbed);
    }

    XCloseDisplay (display);
    return image;
}

bool near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
           && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

TEST (HostedWindow, EditorOpensResizesWithinItsLimitsAndShowsThePalette)
{
    XSetErrorHandler (ignoreXErrors);

    juce::String error;
    auto instance = tessavore::host::loadPlugin (bundle, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (tessavore::host::preparePlugin (*instance, 2, 48000.0, 512));
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (1500);

    EXPECT_EQ (editor->getWidth(), 760);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_TRUE (editor->isResizable());

    struct Request
    {
        int width, height, expectedWidth, expectedHeight;
    };

    const Request requests[] { { 700, 560, 700, 560 }, { 2000, 2000, 980, 760 }, { 100, 100, 620, 520 }, { 900, 500, 900, 520 }, { 760, 600, 760, 600 } };

    for (const auto& r : requests)
    {
        SCOPED_TRACE (testing::Message() << r.width << " x " << r.height);
        editor->setSize (r.width, r.height);
        pumpMessages (400);
        EXPECT_EQ (editor->getWidth(), r.expectedWidth);
        EXPECT_EQ (editor->getHeight(), r.expectedHeight);
    }

    // Let a few meter ticks and paints go through, then look at the screen.
    pumpMessages (1500);
    const auto area = editor->getScreenBounds();
    const auto shot = grabScreen (area);
    ASSERT_TRUE (shot.isValid());

    const auto screenshot = juce::File (TESSAVORE_BUNDLE_PATH).getParentDirectory().getParentDirectory().getChildFile ("hosted-editor.png");
    if (juce::FileOutputStream out (screenshot); out.openedOk())
    {
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }

    // Top edge: the background gradient starts at bgInner; bottom edge ends near bgOuter
    // brightened (0xff17191c); a point inside the header panel shows the panel fill (0xff15181e
    // at alpha 0xe6 over the gradient); the empty GR meter shows its track (0xff2a303a) and the
    // threshold meter, at -24 dB before any audio, its accent fill (0xff8eb6ff).
    EXPECT_TRUE (near (shot.getPixelAt (4, 1), juce::Colour (0xff101217), 3)) << shot.getPixelAt (4, 1).toDisplayString (false);
    EXPECT_TRUE (near (shot.getPixelAt (4, 598), juce::Colour (0xff17191c), 3)) << shot.getPixelAt (4, 598).toDisplayString (false);
    EXPECT_TRUE (near (shot.getPixelAt (300, 90), juce::Colour (0xff15181e), 4)) << shot.getPixelAt (300, 90).toDisplayString (false);
    EXPECT_TRUE (near (shot.getPixelAt (300, 380), juce::Colour (0xff2a303a), 3)) << shot.getPixelAt (300, 380).toDisplayString (false);
    EXPECT_TRUE (near (shot.getPixelAt (200, 476), juce::Colour (0xff8eb6ff), 3)) << shot.getPixelAt (200, 476).toDisplayString (false);

    editor.reset();
    pumpMessages (200);
    instance.reset();
    pumpMessages (200);
}
} // namespace
