/*
 * Runs one live session, from the remembered settings to their saving. The constructor restores
 * the processor's state, start() opens a device and connects the processor to it, and a timer on
 * the message thread then watches for a stop request, a stopped JACK server or a new period.
 * stop() only records the exit code and asks the application to quit; finish() saves, takes
 * everything down and returns that code.
 */
#include "LiveSession.h"

#include <csignal>
#include <iostream>

namespace tessavore::app
{
namespace
{
// Set by a signal handler, which may do little more than write a variable of this type;
// timerCallback() polls it.
volatile std::sig_atomic_t stopRequested = 0;

constexpr auto audioSetupKey = "audioSetup";
constexpr auto processorStateKey = "processorState";

// An unset, empty or relative XDG_CONFIG_HOME is passed over for ~/.config. With "/cfg" the file
// is /cfg/tessavore/tessavore.settings.
juce::File settingsFile()
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto folder = juce::File::isAbsolutePath (configHome) ? juce::File (configHome) : juce::File ("~/.config");
    return folder.getChildFile ("tessavore").getChildFile ("tessavore.settings");
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options settingsOptions;
    settingsOptions.applicationName = "tessavore";
    settingsOptions.storageFormat = juce::PropertiesFile::storeAsXML;
    settingsOptions.millisecondsBeforeSaving = -1; // saved at the end of a run
    return settingsOptions;
}

void say (const juce::String& message)
{
    std::cerr << "tessavore: " << message << std::endl;
}
} // namespace

LiveSession::LiveSession (const AppOptions& optionsToUse)
    : options (optionsToUse),
      settings (settingsFile(), settingsOptions())
{
    // The remembered state goes in first, so that a preset or state file from the command line
    // replaces it. With nothing usable stored, the processor keeps its own defaults.
    juce::MemoryBlock state;

    if (state.fromBase64Encoding (settings.getValue (processorStateKey)) && state.getSize() > 0)
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    render::applyStartingState (options.startingState, processor);
}

// A session that never started has running false and saves nothing; after finish() there is
// nothing left to do either.
LiveSession::~LiveSession()
{
    if (running)
        finish();
}

void LiveSession::requestStop() noexcept
{
    stopRequested = 1;
}

// An empty result means that JACK was demanded and no server runs; start() turns it into an exit
// code.
juce::String LiveSession::chooseDeviceType()
{
    if (options.driver == Driver::alsa)
        return "ALSA";

    if (JackAudioDeviceType::isServerRunning())
        return JackAudioDeviceType::typeName;

    if (options.driver == Driver::jack)
        return {};

    say ("no JACK server is running (tessavore starts none); using ALSA");
    return "ALSA";
}

std::optional<int> LiveSession::start()
{
    const auto typeName = chooseDeviceType();

    if (typeName.isEmpty())
    {
        say ("no JACK server is running, and tessavore starts none: start one (jackd, or PipeWire's JACK), or run with --driver alsa");
        return exitCodes::noAudioDevice;
    }

    // JACK where it was chosen, ALSA always, so that the settings window can switch to it.
    if (typeName == JackAudioDeviceType::typeName)
        deviceManager.addAudioDeviceType (std::make_unique<JackAudioDeviceType> (options.jack));

    if (auto* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
        deviceManager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (alsa));

    deviceManager.setCurrentAudioDeviceType (typeName, false);

    // The remembered setup serves where it is one of the chosen system's.
    auto savedSetup = settings.getXmlValue (audioSetupKey);

    // A setup saved under JACK names a device that ALSA does not have, and the other way round.
    if (savedSetup != nullptr && savedSetup->getStringAttribute ("deviceType") != typeName)
        savedSetup.reset();

    // Asks for two channels each way and lets JUCE fall back to a default device. The type is
    // therefore checked below, not just that some device opened.
    const auto error = deviceManager.initialise (2, 2, savedSetup.get(), true);
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr || device->getTypeName() != typeName)
    {
        say ("no " + typeName + " audio device could be opened" + (error.isNotEmpty() ? ": " + error : juce::String()));
        return exitCodes::noAudioDevice;
    }

    if (error.isNotEmpty())
        say (error);

    // The player gets its processor before the device starts calling it.
    player.setProcessor (&processor);
    deviceManager.addAudioCallback (&player);
    running = true;

    const auto* jack = dynamic_cast<JackDeviceStatus*> (device);
    std::cout << "tessavore: running on " << typeName << " as '" << (jack != nullptr ? jack->getClientName() : device->getName()) << "', "
              << juce::roundToInt (device->getCurrentSampleRate()) << " Hz, " << device->getCurrentBufferSizeSamples() << " samples a block" << std::endl;

    const auto hasDisplay = ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();

    if (! options.headless && ! hasDisplay)
        say ("no display to open a window on; running without one, as with --headless");

    if (! options.headless && hasDisplay)
        window = std::make_unique<MainWindow> (processor, deviceManager, [this]
                                               { stop (exitCodes::success); });

    startTimer (50);
    return std::nullopt;
}

void LiveSession::timerCallback()
{
    if (stopRequested != 0)
    {
        stop (exitCodes::success);
        return;
    }

    // Looked up on each tick, since the device may be replaced while the session runs. It is null
    // for an ALSA device, which needs none of the checks below.
    auto* jack = dynamic_cast<JackDeviceStatus*> (deviceManager.getCurrentAudioDevice());

    if (jack == nullptr)
        return;

    if (jack->hasServerStopped())
    {
        const auto reason = jack->getShutdownReason().trim();
        say ("the JACK server stopped" + (reason.isNotEmpty() ? " (" + reason + ")" : juce::String()) + "; exiting");
        stop (exitCodes::serverStopped);
    }
    else if (jack->needsRestart())
    {
        // The server's period changed: the device opens again, and the processor is prepared
        // for the new period.
        auto setup = deviceManager.getAudioDeviceSetup();
        // The setup still holds the old period, say 256, while the device reports the server's
        // 512. JUCE opens the device again only if the setup differs from the current one.
        setup.bufferSize = deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples();

        if (const auto error = deviceManager.setAudioDeviceSetup (setup, false); error.isNotEmpty())
            say (error);
        else
            std::cout << "tessavore: the JACK period is now " << setup.bufferSize << " samples" << std::endl;
    }
}

// The timer ends here so that a stop is handled and reported once, even if the quit takes a while.
void LiveSession::stop (int code)
{
    stopTimer();
    exitCode = code;
    juce::JUCEApplicationBase::quit();
}

void LiveSession::saveSettings()
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    settings.setValue (processorStateKey, state.toBase64Encoding());

    // JUCE gives no XML when no setup was explicitly chosen; the one stored earlier then stays in
    // the file.
    if (const auto setup = deviceManager.createStateXml())
        settings.setValue (audioSetupKey, setup.get());

    if (! settings.save())
        say ("cannot save the settings to " + settings.getFile().getFullPathName());
}

// The window goes first, because its editor uses the processor and the device manager. The setup
// is saved and the xruns are read while the device is still open, as its count goes with it. The
// player leaves the device before it loses its processor.
int LiveSession::finish()
{
    stopTimer();
    window.reset();
    saveSettings();

    if (const auto xruns = deviceManager.getXRunCount(); xruns > 0)
        say (juce::String (xruns) + " xruns in this run");

    deviceManager.removeAudioCallback (&player);
    deviceManager.closeAudioDevice();
    player.setProcessor (nullptr);
    running = false;
    return exitCode;
}
} // namespace tessavore::app
