// window-check: finds TESSAVORE's editor on the X display, as the application or a host shows
// it, and holds it against the editor's own rendering of the same values, off screen.
//
//   window-check app|embedded OUT_FOLDER
//
// app: the application's top-level window, the editor under its device strip; embedded: an X
// window of the editor's size anywhere in the tree (a host's plug-in window, such as
// jalv.gtk3's). Only the analysis panel may differ: its meters show the live run's values,
// which a fresh editor has not seen. Elsewhere every pixel must be the editor's own, or one step
// away in a colour channel: the window is painted in pieces, and a gradient painted over a
// piece can land a step away from the same gradient painted whole (seen in the brand mark's
// gold). It waits for the window and for its painting, up to 60 s, so that a busy machine's slow
// start is no failure: until then a missing window or a difference is looked at again. Writes
// both images (shown.png, own.png, the last look) into OUT_FOLDER.

#include "MainWindow.h"
#include "PluginEditorInspector.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <iostream>

namespace
{
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

/** The first window in the tree below parent of exactly that size, in root coordinates. */
std::optional<juce::Rectangle<int>> findWindow (Display* display, Window parent, juce::Point<int> size)
{
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
        return std::nullopt;

    std::optional<juce::Rectangle<int>> found;

    for (unsigned int i = 0; i < count && ! found.has_value(); ++i)
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;

        if (attributes.width == size.x && attributes.height == size.y)
        {
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates (display, children[i], root, 0, 0, &x, &y, &child);
            found = juce::Rectangle<int> (x, y, size.x, size.y);
        }
        else
            found = findWindow (display, children[i], size);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

juce::Image grab (Display* display, juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);

    if (auto* grabbed = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), static_cast<unsigned> (area.getWidth()), static_cast<unsigned> (area.getHeight()), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (grabbed, x, y);
                image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> ((pixel >> 16) & 0xff), static_cast<juce::uint8> ((pixel >> 8) & 0xff), static_cast<juce::uint8> (pixel & 0xff)));
            }

        XDestroyImage (grabbed);
    }

    return image;
}

/** How a window's image compares with the editor's own, outside the live analysis panel. */
struct Comparison
{
    int compared = 0, offByOneStep = 0, differing = 0;
    juce::String firstDifference;
};

Comparison compare (const juce::Image& shown, const juce::Image& own, juce::Rectangle<int> liveMeters)
{
    Comparison result;

    for (int y = 0; y < own.getHeight(); ++y)
        for (int x = 0; x < own.getWidth(); ++x)
        {
            if (liveMeters.contains (x, y))
                continue;

            ++result.compared;
            const auto a = shown.getPixelAt (x, y), b = own.getPixelAt (x, y);

            if (a == b)
                continue;

            if (std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1 && std::abs (a.getBlue() - b.getBlue()) <= 1)
            {
                ++result.offByOneStep;
                continue;
            }

            if (result.differing++ == 0)
                result.firstDifference = "; the first at (" + juce::String (x) + ", " + juce::String (y) + "): "
                                         + a.toDisplayString (false) + " shown, " + b.toDisplayString (false) + " its own";
        }

    return result;
}

bool savePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::String mode (argc == 3 ? argv[1] : "");

    if (mode != "app" && mode != "embedded")
    {
        std::cerr << "usage: window-check app|embedded OUT_FOLDER" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    folder.createDirectory();

    TessavoreAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& tessavoreEditor = dynamic_cast<TessavoreAudioProcessorEditor&> (*editor);
    const auto own = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::RGB);
    const auto liveMeters = TessavoreEditorInspector::analysisBounds (tessavoreEditor);
    savePng (own, folder.getChildFile ("own.png"));

    XSetErrorHandler (ignoreXErrors);
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::cerr << "window-check: no X display" << std::endl;
        return 1;
    }

    const auto stripHeight = mode == "app" ? tessavore::app::MainWindow::deviceStripHeight : 0;
    const juce::Point<int> size { own.getWidth(), own.getHeight() + stripHeight };
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    std::optional<juce::Rectangle<int>> window;
    Comparison comparison;

    for (;;)
    {
        window = findWindow (display, DefaultRootWindow (display), size);

        if (window.has_value())
        {
            const auto shown = grab (display, window->withTrimmedTop (stripHeight));
            savePng (shown, folder.getChildFile ("shown.png"));
            comparison = compare (shown, own, liveMeters);

            if (comparison.differing == 0)
                break;
        }

        if (juce::Time::getMillisecondCounter() > deadline)
            break;

        juce::Thread::sleep (250);
    }

    XCloseDisplay (display);

    if (! window.has_value())
    {
        std::cerr << "window-check: no window of " << size.x << " x " << size.y << " on the display" << std::endl;
        return 1;
    }

    std::cout << "window-check: the editor at " << window->toString() << "; of " << comparison.compared << " pixels outside the analysis panel, "
              << comparison.offByOneStep << " are one step off its own rendering and " << comparison.differing << " differ more"
              << comparison.firstDifference << std::endl;
    return comparison.differing == 0 ? 0 : 1;
}
