#pragma once

#include "PlainValues.h"

#include "PluginEditor.h"
#include "PluginEditorInspector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#if JUCE_LINUX
namespace juce::detail
{
// JUCE's Linux message loop step, the one its own plug-in client uses to run a host's
// messages; the tests use it to deliver async updates and timer callbacks as a host would.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail
#endif

namespace tessavore::test
{
using Editor = TessavoreAudioProcessorEditor;
using Inspector = TessavoreEditorInspector;
using MeterPanel = tessavore::editor::MeterPanel;

/** A processor with an editor opened on it, as a host's message thread creates it. */
struct OpenEditor
{
    OpenEditor() : editorOwner (processor.createEditor()), editor (dynamic_cast<Editor&> (*editorOwner)) {}

    TessavoreAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editorOwner;
    Editor& editor;
};

/** Runs the message loop for a while: async parameter updates, timers. */
inline void pumpMessages (std::chrono::milliseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;

    while (std::chrono::steady_clock::now() < deadline)
    {
#if JUCE_LINUX
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
#endif
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

/** Stands in for the editor's cached component image and records what the editor asks to
    repaint, as the window would receive it. Installed on an editor for the editor's lifetime. */
class RepaintRecorder final : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (const juce::Component& ownerToWatch) : owner (ownerToWatch) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return record (owner.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override { return record (area); }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> requests;

private:
    bool record (juce::Rectangle<int> area)
    {
        requests.push_back (area);
        return false;
    }

    const juce::Component& owner;
};

/** Makes the editor visible, so that its repaint requests go out, and records them. */
inline RepaintRecorder& recordRepaints (Editor& editor)
{
    editor.setVisible (true);
    auto recorder = std::make_unique<RepaintRecorder> (editor);
    auto& recorderRef = *recorder;
    editor.setCachedComponentImage (recorder.release());
    recorderRef.requests.clear();
    return recorderRef;
}

inline void setPlainValue (TessavoreAudioProcessor& processor, const char* id, float plainValue)
{
    ::setPlainValue (processor.parameterState, id, plainValue);
}

/** The text box that a slider shows its value in. */
inline const juce::Label* textBoxOf (const juce::Slider& slider)
{
    for (const auto* child : slider.getChildren())
        if (const auto* label = dynamic_cast<const juce::Label*> (child))
            return label;

    return nullptr;
}

inline std::string describe (juce::Colour colour)
{
    return ("0x" + colour.toDisplayString (true)).toStdString();
}

/** Every colour channel within the tolerance; alpha is ignored (snapshots are opaque). */
inline ::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto channelOff = [tolerance] (int a, int b)
    { return std::abs (a - b) > tolerance; };

    if (channelOff (actual.getRed(), expected.getRed()) || channelOff (actual.getGreen(), expected.getGreen())
        || channelOff (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionFailure() << describe (actual) << " differs from " << describe (expected) << " by more than "
                                             << tolerance << " in a channel";

    return ::testing::AssertionSuccess();
}

/** Straight-alpha "over" on one channel, in real numbers: what a pixel fully covered by
    source at alpha/255 becomes over an opaque destination. */
inline juce::Colour over (juce::Colour source, juce::uint8 alpha, juce::Colour destination)
{
    const auto a = alpha / 255.0;
    const auto mix = [a] (int s, int d)
    { return (juce::uint8) std::lround (s * a + d * (1.0 - a)); };
    return juce::Colour (mix (source.getRed(), destination.getRed()),
                         mix (source.getGreen(), destination.getGreen()),
                         mix (source.getBlue(), destination.getBlue()));
}

/** Linear interpolation between two colours, in real numbers. */
inline juce::Colour lerp (juce::Colour from, juce::Colour to, double t)
{
    const auto mix = [t] (int a, int b)
    { return (juce::uint8) std::lround (a + (b - a) * t); };
    return juce::Colour (mix (from.getRed(), to.getRed()), mix (from.getGreen(), to.getGreen()), mix (from.getBlue(), to.getBlue()));
}
} // namespace tessavore::test
