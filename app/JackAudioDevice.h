#pragma once

#include "JackClientSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace tessavore::app
{
/** The application as a JACK client, with a stereo pair of input and a stereo pair of output
    ports of its own (in_left, in_right, out_left, out_right).

    JUCE has a JACK device of its own, but it takes its client name from a build setting, gives
    itself as many ports as the client it is opened on has, and connects them all to that
    client: a JACK application's users expect a name of their choosing, two ports a side and
    connections only where asked for. This device type offers one device, the running server; it
    never starts a server. */
class JackAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "JACK";

    explicit JackAudioDeviceType (JackClientSettings settingsToUse);

    /** True if a JACK server answers (without starting one). */
    static bool isServerRunning();

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    JackClientSettings settings;
    juce::StringArray deviceNames;
};

/** What the application's JACK device tells the message thread, which polls it. */
class JackDeviceStatus
{
public:
    virtual ~JackDeviceStatus() = default;

    /** True once the server has shut the client down; why, in the server's words. */
    virtual bool hasServerStopped() const noexcept = 0;
    virtual juce::String getShutdownReason() const = 0;

    /** True once the server's period has changed from the one the device was started with:
        the device must be opened again for the processor to be prepared for it. */
    virtual bool needsRestart() const noexcept = 0;

    /** The name the server gave the client (it appends a number to a name in use). */
    virtual juce::String getClientName() const = 0;
};
} // namespace tessavore::app
