// jack-rig: plays a signal into JACK ports and records what other ports give back, both on the
// same server cycles, as a test's own JACK client. It knows nothing of TESSAVORE.
//
//   jack-rig play-record SIGNAL.raw RECORDING.raw --to PORT[,PORT] --from PORT[,PORT]
//   jack-rig wait PORT SECONDS      waits until the server answers and has PORT
//   jack-rig period FRAMES          sets the server's period
//   jack-rig connections PORT       prints the ports connected to PORT, one a line
//
// SIGNAL.raw holds interleaved 32-bit floats, one channel per --to port. The rig's player
// starts it on a cycle boundary; its recorder keeps, from the same cycle on, as many frames as
// the signal has, shifted by the capture latency JACK reports for its ports (the latency of
// whatever lies between them), and writes them interleaved, one channel per --from port.
// Two clients, so that the graph runs player -> device under test -> recorder in one cycle.
// Prints the latency used and the xruns seen; exits 1 on any failure.

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<std::string> splitPorts (const std::string& text)
{
    std::vector<std::string> ports;
    std::stringstream stream (text);

    for (std::string port; std::getline (stream, port, ',');)
        ports.push_back (port);

    return ports;
}

std::vector<float> readRaw (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
    return samples;
}

[[noreturn]] void fail (const std::string& message)
{
    std::cerr << "jack-rig: " << message << std::endl;
    std::exit (1);
}

struct Rig
{
    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;
    std::vector<jack_port_t*> outputs, inputs;

    std::vector<float> signal; // interleaved, outputs.size() channels
    std::vector<float> recording; // interleaved, inputs.size() channels
    size_t signalFrames = 0;
    size_t recordedFrames = 0; // frames to keep, latency included

    std::atomic<bool> armed { false };
    std::atomic<bool> started { false };
    std::atomic<jack_nframes_t> startFrame { 0 };
    std::atomic<bool> finished { false };
    std::atomic<int> xruns { 0 };
};

int playCycle (jack_nframes_t numFrames, void* argument)
{
    auto& rig = *static_cast<Rig*> (argument);
    const auto now = jack_last_frame_time (rig.player);

    if (rig.armed.load() && ! rig.started.load())
    {
        rig.startFrame.store (now);
        rig.started.store (true);
    }

    const auto channels = rig.outputs.size();

    for (size_t channel = 0; channel < channels; ++channel)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (rig.outputs[channel], numFrames));

        for (jack_nframes_t i = 0; i < numFrames; ++i)
        {
            const auto frame = static_cast<size_t> (now - rig.startFrame.load()) + i;
            out[i] = rig.started.load() && frame < rig.signalFrames ? rig.signal[frame * channels + channel] : 0.0f;
        }
    }

    return 0;
}

int recordCycle (jack_nframes_t numFrames, void* argument)
{
    auto& rig = *static_cast<Rig*> (argument);

    // The player runs first in every cycle: it has started by now if it starts in this one.
    if (! rig.started.load() || rig.finished.load())
        return 0;

    const auto first = static_cast<size_t> (jack_last_frame_time (rig.recorder) - rig.startFrame.load());
    const auto channels = rig.inputs.size();

    for (size_t channel = 0; channel < channels; ++channel)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (rig.inputs[channel], numFrames));

        for (jack_nframes_t i = 0; i < numFrames && first + i < rig.recordedFrames; ++i)
            rig.recording[(first + i) * channels + channel] = in[i];
    }

    if (first + numFrames >= rig.recordedFrames)
        rig.finished.store (true);

    return 0;
}

int countXrun (void* argument)
{
    ++static_cast<Rig*> (argument)->xruns;
    return 0;
}

jack_client_t* openClient (const char* name)
{
    jack_status_t status {};
    auto* client = jack_client_open (name, JackNoStartServer, &status);

    if (client == nullptr)
        fail (std::string ("cannot open the JACK client ") + name + " (is the server running?)");

    return client;
}

jack_nframes_t captureLatency (jack_port_t* port)
{
    jack_latency_range_t range {};
    jack_port_get_latency_range (port, JackCaptureLatency, &range);
    return range.max;
}
} // namespace

/** Polls the server, which may not be up yet, for the port. Once the server answers, one client
    does the polling. A client opened and closed every 50 ms while the device under test opens
    its own is the pattern of jack2's races between clients coming and going (jackaudio/jack2#721:
    a client attaches to a short-lived client's synchro as it goes); polled that way, under load,
    one application's start in ten rounds of the live tests never came up. */
int waitForPort (const std::string& port, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);

    // libjack has no time-outs of its own here: a call that never returns ends the wait as one
    // that found nothing, a little after its time.
    std::thread ([deadline]
                 {
                     std::this_thread::sleep_until (deadline + std::chrono::seconds (5));
                     std::cerr << "jack-rig: the JACK server did not answer in time" << std::endl;
                     std::_Exit (1); })
        .detach();

    jack_client_t* client = nullptr;

    while (client == nullptr && std::chrono::steady_clock::now() < deadline)
    {
        jack_status_t status {};
        client = jack_client_open ("rig-wait", JackNoStartServer, &status);

        if (client == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    auto found = false;

    while (client != nullptr && ! found && std::chrono::steady_clock::now() < deadline)
    {
        found = jack_port_by_name (client, port.c_str()) != nullptr;

        if (! found)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    if (client != nullptr)
        jack_client_close (client);

    if (! found)
        fail ("no port " + port + " after " + std::to_string (seconds) + " s");

    return 0;
}

int main (int argc, char* argv[])
{
    if (argc == 4 && std::string (argv[1]) == "wait")
    {
        // Until the server is up, libjack says so on every attempt.
        jack_set_error_function ([] (const char*) {});
        return waitForPort (argv[2], std::stod (argv[3]));
    }

    if (argc == 3 && std::string (argv[1]) == "period")
    {
        auto* client = openClient ("rig-period");
        const auto result = jack_set_buffer_size (client, static_cast<jack_nframes_t> (std::stoul (argv[2])));
        jack_client_close (client);
        return result == 0 ? 0 : 1;
    }

    if (argc == 3 && std::string (argv[1]) == "connections")
    {
        auto* client = openClient ("rig-connections");
        auto* port = jack_port_by_name (client, argv[2]);

        if (port == nullptr)
            fail (std::string ("no port ") + argv[2]);

        if (const auto** connections = jack_port_get_all_connections (client, port))
        {
            for (auto** name = connections; *name != nullptr; ++name)
                std::cout << *name << "\n";

            jack_free (connections);
        }

        jack_client_close (client);
        return 0;
    }

    if (argc != 8 || std::string (argv[1]) != "play-record" || std::string (argv[4]) != "--to" || std::string (argv[6]) != "--from")
        fail ("usage: jack-rig play-record SIGNAL.raw RECORDING.raw --to PORT[,PORT] --from PORT[,PORT]");

    const auto destinations = splitPorts (argv[5]);
    const auto sources = splitPorts (argv[7]);

    Rig rig;
    rig.signal = readRaw (argv[2]);
    rig.signalFrames = rig.signal.size() / destinations.size();

    if (rig.signalFrames == 0)
        fail (std::string ("no samples in ") + argv[2]);

    rig.player = openClient ("rig-player");
    rig.recorder = openClient ("rig-recorder");

    for (size_t i = 0; i < destinations.size(); ++i)
        rig.outputs.push_back (jack_port_register (rig.player, ("out_" + std::to_string (i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

    for (size_t i = 0; i < sources.size(); ++i)
        rig.inputs.push_back (jack_port_register (rig.recorder, ("in_" + std::to_string (i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

    jack_set_process_callback (rig.player, playCycle, &rig);
    jack_set_process_callback (rig.recorder, recordCycle, &rig);
    jack_set_xrun_callback (rig.player, countXrun, &rig);

    if (jack_activate (rig.player) != 0 || jack_activate (rig.recorder) != 0)
        fail ("cannot activate the clients");

    for (size_t i = 0; i < destinations.size(); ++i)
        if (jack_connect (rig.player, jack_port_name (rig.outputs[i]), destinations[i].c_str()) != 0)
            fail ("cannot connect to " + destinations[i]);

    for (size_t i = 0; i < sources.size(); ++i)
        if (jack_connect (rig.recorder, sources[i].c_str(), jack_port_name (rig.inputs[i])) != 0)
            fail ("cannot connect from " + sources[i]);

    // The server recomputes latencies once the connections are made.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    jack_nframes_t latency = 0;

    for (auto* port : rig.inputs)
        latency = std::max (latency, captureLatency (port));

    for (auto* port : rig.outputs)
        latency -= std::min (latency, captureLatency (port));

    rig.recordedFrames = rig.signalFrames + latency;
    rig.recording.assign (rig.recordedFrames * sources.size(), 0.0f);
    rig.armed.store (true);

    const auto rate = static_cast<double> (jack_get_sample_rate (rig.player));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (static_cast<double> (rig.recordedFrames) / rate + 20.0);

    while (! rig.finished.load())
    {
        if (std::chrono::steady_clock::now() > deadline)
            fail ("the recording did not finish in time");

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    jack_client_close (rig.recorder);
    jack_client_close (rig.player);

    std::ofstream out (argv[3], std::ios::binary);
    const auto channels = sources.size();
    out.write (reinterpret_cast<const char*> (rig.recording.data() + latency * channels),
               static_cast<std::streamsize> (rig.signalFrames * channels * sizeof (float)));

    if (! out)
        fail (std::string ("cannot write ") + argv[3]);

    std::cout << "jack-rig: " << rig.signalFrames << " frames, aligned by a capture latency of " << latency
              << " frames; " << rig.xruns.load() << " xruns" << std::endl;
    return 0;
}
