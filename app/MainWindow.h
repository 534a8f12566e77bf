#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace tessavore::app
{
/** The application's window: a strip with the audio device and a button that sets it up, over
    the plug-in's own editor. Closing it calls onClose. */
class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow (juce::AudioProcessor& processor, juce::AudioDeviceManager& deviceManager, std::function<void()> onCloseToUse);
    ~MainWindow() override;

    void closeButtonPressed() override;

    /** Height of the strip above the editor. */
    static constexpr int deviceStripHeight = 30;

private:
    class Content;

    juce::AudioProcessorEditor& getEditor();

    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace tessavore::app
