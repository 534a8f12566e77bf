// tessavore-demo-signal: writes a short, fixed stereo test loop (drum-like bursts over a bass
// line) so that a first render can run on real-sounding material without any sample files.
// --seconds makes it longer, for measuring speed on files of a realistic length.

#include "io/PendingOutputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double defaultSeconds = 5.0;
constexpr double longestSeconds = 3600.0;
constexpr double beatSeconds = 0.5; // 120 BPM
constexpr int bitsPerSample = 24;
constexpr float peakLevel = 0.89f; // -1 dBFS

constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** One bass note per beat (Hz): A1 A1 C2 D2 E2 D2 C2 G1 A1 E2. */
constexpr double bassLine[] { 55.0, 55.0, 65.41, 73.42, 82.41, 73.42, 65.41, 49.0, 55.0, 82.41 };

double kick (double t)
{
    // A sine whose pitch falls fast from about 120 Hz to 45 Hz; phase is the integral of the pitch.
    const auto phase = twoPi * (45.0 * t + 75.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
    return 0.9 * std::sin (phase) * std::exp (-t / 0.25);
}

double bass (double t, double frequency)
{
    // A band-limited sawtooth (six harmonics) with a short attack and release inside the beat.
    double value = 0.0;

    for (int harmonic = 1; harmonic <= 6; ++harmonic)
        value += std::sin (twoPi * frequency * harmonic * t) / harmonic;

    const auto attack = juce::jmin (1.0, t / 0.005);
    const auto release = juce::jmin (1.0, (beatSeconds - t) / 0.05);
    return 0.22 * value * attack * release * (0.7 + 0.3 * std::exp (-t / 0.1));
}

juce::AudioBuffer<float> makeDemo (double lengthSeconds)
{
    const auto numSamples = static_cast<int> (lengthSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();

    juce::Random random (0x7e55a);
    auto previousNoise = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto time = i / sampleRate;
        const auto beat = static_cast<int> (time / beatSeconds);
        const auto inBeat = time - beat * beatSeconds;
        const auto inEighth = std::fmod (time, beatSeconds / 2.0);

        const auto noise = random.nextDouble() * 2.0 - 1.0;
        const auto brightNoise = noise - previousNoise; // first difference: mostly highs
        previousNoise = noise;

        const auto centre = kick (inBeat) + bass (inBeat, bassLine[static_cast<size_t> (beat) % std::size (bassLine)]);

        // Snare on the off-beats: a noise burst over a 190 Hz body.
        const auto snare = beat % 2 == 1 ? (0.45 * noise * std::exp (-inBeat / 0.08) + 0.3 * std::sin (twoPi * 190.0 * inBeat) * std::exp (-inBeat / 0.05))
                                         : 0.0;
        const auto hat = 0.12 * brightNoise * std::exp (-inEighth / 0.02);

        buffer.setSample (0, i, static_cast<float> (centre + 0.6 * snare + 0.4 * hat));
        buffer.setSample (1, i, static_cast<float> (centre + 0.4 * snare + 0.6 * hat));
    }

    buffer.applyGain (peakLevel / buffer.getMagnitude (0, numSamples));
    return buffer;
}
} // namespace

int main (int argc, char* argv[])
{
    using namespace tessavore::render;

    auto lengthSeconds = defaultSeconds;
    juce::StringArray paths;

    for (int i = 1; i < argc; ++i)
    {
        const auto argument = juce::String::fromUTF8 (argv[i]);

        if (argument == "--seconds" && i + 1 < argc)
            lengthSeconds = juce::String (argv[++i]).getDoubleValue();
        else
            paths.add (argument);
    }

    if (paths.size() != 1 || paths[0].startsWith ("-") || lengthSeconds < 1.0 || lengthSeconds > longestSeconds)
    {
        std::cerr << "usage: tessavore-demo-signal [--seconds S] OUTPUT.wav  (writes S seconds, default " << defaultSeconds << ", up to "
                  << longestSeconds << ", of stereo " << bitsPerSample << "-bit WAV at " << sampleRate << " Hz, replacing OUTPUT)" << std::endl;
        return static_cast<int> (ExitCode::usage);
    }

    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (paths[0]);

    try
    {
        const auto demo = makeDemo (lengthSeconds);
        PendingOutputFile pending (target);

        {
            auto stream = pending.getTemporaryFile().createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer;

            if (stream != nullptr)
                writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, 2, bitsPerSample, {}, 0));

            if (writer == nullptr)
                throw RenderFailure { ExitCode::writeFailed, "cannot write '" + target.getFullPathName() + "'" };

            stream.release(); // owned by the writer

            if (! writer->writeFromAudioSampleBuffer (demo, 0, demo.getNumSamples()))
                throw RenderFailure { ExitCode::writeFailed, "cannot write '" + target.getFullPathName() + "' (disk full?)" };
        }

        pending.commit (true);
        std::cout << "wrote " << target.getFullPathName() << "\n";
        return static_cast<int> (ExitCode::success);
    }
    catch (const RenderFailure& failure)
    {
        std::cerr << "tessavore-demo-signal: " << failure.message << std::endl;
        return static_cast<int> (failure.code);
    }
}
