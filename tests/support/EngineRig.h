#pragma once

#include "PlainValues.h"

#include "PluginProcessor.h"

#include <functional>

/** A processor prepared as a host would prepare it, fed from a signal function. */
struct EngineRig
{
    explicit EngineRig (int channels = 2, double rate = 48000.0, int block = 512)
    {
        prepare (channels, rate, block);
    }

    void prepare (int channels, double rate, int block)
    {
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        sampleRate = rate;
        blockSize = block;
        numChannels = channels;
        position = 0;
    }

    void setPlain (const char* id, float plain) { setPlainValue (processor.parameterState, id, plain); }

    float plain (const char* id) const { return processor.parameterState.getRawParameterValue (id)->load(); }

    /** Signal of (channel, sample index since prepare) -> input sample. */
    using Signal = std::function<float (int, long long)>;

    /** Processes `samples` samples in blocks; calls `check` after each block. */
    void run (const Signal& signal, long long samples, const std::function<void (const juce::AudioBuffer<float>&)>& check = {})
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        while (samples > 0)
        {
            const auto n = static_cast<int> (std::min<long long> (samples, blockSize));
            buffer.setSize (numChannels, n, false, false, true);

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (channel, i, signal (channel, position + i));

            processor.processBlock (buffer, midi);

            if (check)
                check (buffer);

            position += n;
            samples -= n;
        }
    }

    void runSeconds (const Signal& signal, double seconds) { run (signal, static_cast<long long> (seconds * sampleRate)); }

    /** Equal-amplitude sine and cosine at `hz`: their band outputs have a constant RMS. */
    Signal sineCosinePair (double amplitude, double hz) const
    {
        const auto omega = juce::MathConstants<double>::twoPi * hz / sampleRate;
        return [=] (int channel, long long n)
        {
            const auto phase = omega * static_cast<double> (n);
            return static_cast<float> (amplitude * (channel == 0 ? std::sin (phase) : std::cos (phase)));
        };
    }

    static float silence (int, long long) { return 0.0f; }

    TessavoreAudioProcessor processor;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int numChannels = 2;
    long long position = 0;
};

/** The amplitude of a sine/cosine pair whose band detector sits at `levelDb` with gain q. */
inline double pairAmplitudeForLevel (double levelDb, double q = 1.2)
{
    return std::sqrt (2.0) * std::pow (10.0, levelDb / 20.0) / q;
}

/** How far a one-pole state of time constant `ms` can rest from its target in single
    precision: a step stops moving once (1 - c) * distance falls under the roundings of the
    product and the sum, about one ulp of the state. */
inline double floatRestingErrorDb (double stateDb, double ms, double sampleRate = 48000.0)
{
    const auto magnitude = static_cast<float> (std::abs (stateDb));
    const auto ulp = static_cast<double> (std::nextafter (magnitude, 1.0e9f) - magnitude);
    return ulp / (1.0 - std::exp (-1000.0 / (ms * sampleRate)));
}
