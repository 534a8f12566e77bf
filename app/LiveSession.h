#pragma once

#include "AppCommandLine.h"
#include "JackAudioDevice.h"
#include "MainWindow.h"

#include <PluginProcessor.h>

#include <optional>

namespace tessavore::app
{
/** One run of the application: the processor on the chosen audio device, its window, and the
    settings it keeps between runs. Lives on the message thread. */
class LiveSession final : private juce::Timer
{
public:
    /** Restores the remembered settings, then applies the options' preset or state. Throws
        render::RenderFailure for a bad state or preset file. */
    explicit LiveSession (const AppOptions& optionsToUse);
    ~LiveSession() override;

    /** Opens the audio device and the window; on failure, the exit code with a one-line
        message on stderr. */
    std::optional<int> start();

    /** Called once the application quits: saves the settings, closes the device and returns
        the exit code. */
    int finish();

    /** Ends the run, from a signal handler too: polled by the message thread. */
    static void requestStop() noexcept;

private:
    void timerCallback() override;
    void stop (int exitCode);

    juce::String chooseDeviceType();
    void saveSettings();

    const AppOptions options;
    juce::PropertiesFile settings;
    TessavoreAudioProcessor processor;
    juce::AudioProcessorPlayer player;
    juce::AudioDeviceManager deviceManager;
    std::unique_ptr<MainWindow> window;
    int exitCode = exitCodes::success;
    bool running = false;
};
} // namespace tessavore::app
