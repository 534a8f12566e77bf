/*
 * Runs the application as a JACK client behind JUCE's audio device interface. The device type
 * looks for a running server and opens a client on it; the device owns that client, registers four
 * ports and passes the audio of a JACK cycle to the JUCE callback. The message thread opens,
 * starts and stops the device, while JACK's threads run the cycle and report xruns, a new period
 * or a shutdown. The two sides share atomics and a spin lock around the callback pointer. Once
 * activated, the client stays active until the destructor, so cycles go on even while the device
 * is closed.
 */
#include "JackAudioDevice.h"

#include <jack/jack.h>

#include <array>
#include <cstring>

namespace tessavore::app
{
namespace
{
// The order matters: a name's index is also its port's index in inputPorts or outputPorts and its
// bit in the channel masks.
const juce::StringArray inputPortNames { "in_left", "in_right" };
const juce::StringArray outputPortNames { "out_left", "out_right" };
const juce::StringArray channelNames { "Left", "Right" };

struct ClientCloser
{
    void operator() (jack_client_t* client) const noexcept { jack_client_close (client); }
};

using ClientHandle = std::unique_ptr<jack_client_t, ClientCloser>;

// Null if no server answers, as JackNoStartServer keeps libjack from launching one. The exact name
// is not insisted on, so the client may end up with another: ask getClientName() for the real one.
ClientHandle openClient (const juce::String& name)
{
    jack_status_t status {};
    return ClientHandle { jack_client_open (name.toRawUTF8(), JackNoStartServer, &status) };
}

// libjack prints every failure to reach a server on stderr, several lines each time; the
// application says it once, in its own words.
void ignoreJackMessage (const char*) {}

class JackAudioDevice final : public juce::AudioIODevice,
                              public JackDeviceStatus
{
public:
    // Needs an open client. A port that JACK refuses is kept as null here, since a constructor can
    // return no error; open() finds it and reports it.
    JackAudioDevice (const juce::String& deviceName, ClientHandle clientToUse, JackClientSettings settingsToUse)
        : juce::AudioIODevice (deviceName, JackAudioDeviceType::typeName),
          client (std::move (clientToUse)),
          settings (std::move (settingsToUse))
    {
        for (const auto& portName : inputPortNames)
            inputPorts.push_back (jack_port_register (client.get(), portName.toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

        for (const auto& portName : outputPortNames)
            outputPorts.push_back (jack_port_register (client.get(), portName.toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

        // JACK wants its callbacks set before the client is activated, which open() does later.
        jack_set_process_callback (client.get(), processCallback, this);
        jack_set_xrun_callback (client.get(), xrunCallback, this);
        jack_set_buffer_size_callback (client.get(), bufferSizeCallback, this);
        jack_on_info_shutdown (client.get(), shutdownCallback, this);
    }

    // The order matters: the JUCE callback is told to stop first, then the cycles end, then the
    // client closes. As the first member declared, client would otherwise be destroyed last, after
    // the ports and atomics that the cycle reads.
    ~JackAudioDevice() override
    {
        close();

        if (isActive && ! hasServerStopped())
            jack_deactivate (client.get());

        // A client the server has shut down is only freed on this side.
        client.reset();
    }

    juce::StringArray getOutputChannelNames() override { return channelNames; }
    juce::StringArray getInputChannelNames() override { return channelNames; }

    // The server sets the rate and the period for all its clients, so one value of each is on
    // offer, and open() ignores the two it is passed.
    juce::Array<double> getAvailableSampleRates() override { return { getCurrentSampleRate() }; }
    juce::Array<int> getAvailableBufferSizes() override { return { getCurrentBufferSizeSamples() }; }
    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }

    // Returns an empty string on success, otherwise the error, which getLastError() repeats. It
    // may be called again on an open device, because it closes it first.
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double, int) override
    {
        close();

        if (hasServerStopped())
            return lastError = "the JACK server has stopped";

        for (const auto* port : inputPorts)
            if (port == nullptr)
                return lastError = "JACK refused to register the client's ports";

        for (const auto* port : outputPorts)
            if (port == nullptr)
                return lastError = "JACK refused to register the client's ports";

        // Keeps bits 0 and 1, left and right; higher channels have no port.
        activeInputs = inputChannels.getBitRange (0, 2);
        activeOutputs = outputChannels.getBitRange (0, 2);
        // The process callback runs while the device is closed and opened again: it reads these.
        inputMask.store (activeInputs.toInteger());
        outputMask.store (activeOutputs.toInteger());

        // With both sizes equal, needsRestart() is false until bufferSizeCallback stores a
        // different period.
        openedBlockSize.store (static_cast<int> (jack_get_buffer_size (client.get())));
        serverBlockSize.store (openedBlockSize.load());

        // Activated once for the device's life: deactivating would drop every connection made
        // to the ports, and the device is closed and opened again when the server's period
        // changes.
        if (! isActive)
        {
            if (jack_activate (client.get()) != 0)
                return lastError = "JACK refused to activate the client";

            isActive = true;
        }

        isOpened = true;
        // Comes after the activation, because JACK connects only the ports of an active client.
        lastError = connectPorts();
        return lastError;
    }

    void close() override
    {
        stop();
        isOpened = false;
    }

    bool isOpen() override { return isOpened && ! hasServerStopped(); }

    // The new callback is prepared before the swap, so no cycle can reach it unprepared. The old
    // one is told to stop after the swap, when no cycle can be inside it any more. Passing the
    // callback already in place does nothing.
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! isOpened || newCallback == callback)
            return;

        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);

        auto* const oldCallback = swapCallback (newCallback);

        if (oldCallback != nullptr)
            oldCallback->audioDeviceStopped();
    }

    // A second call finds a null callback and does nothing, so open(), close() and the destructor
    // can all come through here.
    void stop() override
    {
        if (auto* const oldCallback = swapCallback (nullptr))
            oldCallback->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }

    // After a shutdown libjack is no longer asked: the block size is that of the last open, and
    // the rate below is 0.
    int getCurrentBufferSizeSamples() override { return hasServerStopped() ? openedBlockSize.load() : static_cast<int> (jack_get_buffer_size (client.get())); }
    double getCurrentSampleRate() override { return hasServerStopped() ? 0.0 : static_cast<double> (jack_get_sample_rate (client.get())); }
    int getCurrentBitDepth() override { return 32; }

    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }

    int getOutputLatencyInSamples() override { return portLatency (outputPorts, JackPlaybackLatency); }
    int getInputLatencyInSamples() override { return portLatency (inputPorts, JackCaptureLatency); }

    int getXRunCount() const noexcept override { return xruns.load(); }

    bool hasServerStopped() const noexcept override { return serverStopped.load(); }

    // The text is read only once the flag is set, because shutdownCallback writes the text first
    // and the flag last.
    juce::String getShutdownReason() const override
    {
        return hasServerStopped() ? juce::String::fromUTF8 (shutdownReason.data()) : juce::String();
    }

    bool needsRestart() const noexcept override { return serverBlockSize.load() != openedBlockSize.load(); }

    juce::String getClientName() const override { return juce::String::fromUTF8 (jack_get_client_name (client.get())); }

private:
    /** Connects the ports as the settings ask; an error names the ports that failed. */
    juce::String connectPorts()
    {
        juce::StringArray failures;

        const auto connect = [&] (const juce::StringArray& ours, const juce::StringArray& theirs, bool ourInputs)
        {
            for (int channel = 0; channel < ours.size() && ! theirs.isEmpty(); ++channel)
            {
                // With one port given, both channels take index 0: jmin (1, 0) is 0. With two,
                // channel 1 takes index 1. An empty list never enters the loop.
                const auto& other = theirs[juce::jmin (channel, theirs.size() - 1)];
                const auto own = getClientName() + ":" + ours[channel];
                // jack_connect wants the port that sends first and the one that receives second,
                // so our port is the destination for inputs and the source for outputs.
                const auto& source = ourInputs ? other : own;
                const auto& destination = ourInputs ? own : other;
                const auto result = jack_connect (client.get(), source.toRawUTF8(), destination.toRawUTF8());

                // The ports keep their connections when the device is closed and opened again, so
                // finding one already made is no failure.
                if (result != 0 && result != EEXIST)
                    failures.add (source + " -> " + destination);
            }
        };

        connect (inputPortNames, settings.inputConnections, true);
        connect (outputPortNames, settings.outputConnections, false);

        return failures.isEmpty() ? juce::String() : "cannot connect " + failures.joinIntoString (", ");
    }

    // process() holds the same lock while it runs the callback, so this waits for a running
    // callback to return. After that the old one is no longer in use and may be told to stop.
    juce::AudioIODeviceCallback* swapCallback (juce::AudioIODeviceCallback* newCallback)
    {
        const juce::SpinLock::ScopedLockType lock (callbackLock);
        return std::exchange (callback, newCallback);
    }

    int portLatency (const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const
    {
        jack_nframes_t latency = 0;

        for (auto* port : ports)
        {
            jack_latency_range_t range {};
            jack_port_get_latency_range (port, mode, &range);
            latency = juce::jmax (latency, range.max);
        }

        return static_cast<int> (latency);
    }

    // Runs on JACK's realtime thread, so it neither allocates nor blocks.
    void process (jack_nframes_t numFrames) noexcept
    {
        std::array<const float*, 2> inputs {};
        std::array<float*, 2> outputs {};
        int numInputs = 0, numOutputs = 0;

        const auto activeInputBits = inputMask.load();
        const auto activeOutputBits = outputMask.load();

        // Active channels are packed from index 0, as JUCE expects. With the mask 2 (right only),
        // bit 0 is skipped and in_right lands in inputs[0], with numInputs 1.
        for (size_t channel = 0; channel < inputPorts.size(); ++channel)
            if ((activeInputBits >> channel) & 1)
                inputs[static_cast<size_t> (numInputs++)] = static_cast<const float*> (jack_port_get_buffer (inputPorts[channel], numFrames));

        for (size_t channel = 0; channel < outputPorts.size(); ++channel)
        {
            auto* buffer = static_cast<float*> (jack_port_get_buffer (outputPorts[channel], numFrames));

            // JACK does not clear output buffers, so a port the callback will not fill has to be
            // silenced here.
            if ((activeOutputBits >> channel) & 1)
                outputs[static_cast<size_t> (numOutputs++)] = buffer;
            else
                std::fill_n (buffer, numFrames, 0.0f);
        }

        const auto numSamples = static_cast<int> (numFrames);

        {
            // Only tried, never waited for: the message thread holds it just while it swaps the
            // callback, and that cycle plays silence.
            const juce::SpinLock::ScopedTryLockType lock (callbackLock);

            // A longer period than the processor was prepared for plays silence until the
            // application has opened the device again.
            if (lock.isLocked() && callback != nullptr && numSamples <= openedBlockSize.load())
            {
                callback->audioDeviceIOCallbackWithContext (inputs.data(), numInputs, outputs.data(), numOutputs, numSamples, {});
                return;
            }
        }

        for (size_t channel = 0; channel < outputPorts.size(); ++channel)
            std::fill_n (static_cast<float*> (jack_port_get_buffer (outputPorts[channel], numFrames)), numFrames, 0.0f);
    }

    static int processCallback (jack_nframes_t numFrames, void* device)
    {
        static_cast<JackAudioDevice*> (device)->process (numFrames);
        return 0;
    }

    static int xrunCallback (void* device)
    {
        ++static_cast<JackAudioDevice*> (device)->xruns;
        return 0;
    }

    // Only notes the new period; LiveSession's timer sees it through needsRestart() and opens the
    // device again. If the device was opened at 256 and the server goes to 512, process() plays
    // silence until then; at 128 it plays on, since the block still fits.
    static int bufferSizeCallback (jack_nframes_t numFrames, void* device)
    {
        static_cast<JackAudioDevice*> (device)->serverBlockSize.store (static_cast<int> (numFrames));
        return 0;
    }

    // Called on one of libjack's threads; it may call no JACK function and should not allocate.
    static void shutdownCallback (jack_status_t, const char* reason, void* device)
    {
        auto& self = *static_cast<JackAudioDevice*> (device);

        // Copies at most 255 characters into an array that starts zeroed, so the last byte stays 0
        // and ends the text.
        if (reason != nullptr)
            std::strncpy (self.shutdownReason.data(), reason, self.shutdownReason.size() - 1);

        self.serverStopped.store (true);
    }

    ClientHandle client;
    const JackClientSettings settings;
    std::vector<jack_port_t*> inputPorts, outputPorts;

    juce::BigInteger activeInputs, activeOutputs;
    // Copies of the two BigIntegers above for the JACK thread, which could not read those while
    // open() changes them.
    std::atomic<int> inputMask { 0 }, outputMask { 0 };
    bool isActive = false; // by the server, from the first open on
    bool isOpened = false;
    std::atomic<int> openedBlockSize { 0 };
    juce::String lastError;

    juce::SpinLock callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;

    std::atomic<int> xruns { 0 };
    std::atomic<int> serverBlockSize { 0 };
    std::atomic<bool> serverStopped { false };
    std::array<char, 256> shutdownReason {};
};
} // namespace

//==============================================================================
JackAudioDeviceType::JackAudioDeviceType (JackClientSettings settingsToUse)
    : juce::AudioIODeviceType (typeName),
      settings (std::move (settingsToUse))
{
    jack_set_error_function (ignoreJackMessage);
    jack_set_info_function (ignoreJackMessage);
}

// Opens a client and closes it again at once, as the temporary handle goes. The message functions
// are set here too, because LiveSession calls this before it creates a device type.
bool JackAudioDeviceType::isServerRunning()
{
    jack_set_error_function (ignoreJackMessage);
    jack_set_info_function (ignoreJackMessage);
    return openClient ("tessavore-probe") != nullptr;
}

void JackAudioDeviceType::scanForDevices()
{
    deviceNames.clear();

    // The one device is the running server, named after the client the application will be.
    if (isServerRunning())
        deviceNames.add (settings.clientName);
}

juce::StringArray JackAudioDeviceType::getDeviceNames (bool) const
{
    return deviceNames;
}

int JackAudioDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

// Gives -1 for null and for a device of another type, such as an ALSA one.
int JackAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    return dynamic_cast<JackAudioDevice*> (device) != nullptr ? deviceNames.indexOf (device->getName()) : -1;
}

// Returns null for a name the last scan did not find, and also if the server has gone since then.
// The device keeps the name asked for, so getIndexOfDevice() finds it even where JACK gave the
// client a different one.
juce::AudioIODevice* JackAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    const auto name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;

    if (! deviceNames.contains (name))
        return nullptr;

    auto client = openClient (settings.clientName);

    if (client == nullptr)
        return nullptr;

    // The device manager takes ownership of the device.
    return std::make_unique<JackAudioDevice> (name, std::move (client), settings).release();
}
} // namespace tessavore::app
