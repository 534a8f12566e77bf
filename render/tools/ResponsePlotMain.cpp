// tessavore-response-plot: draws the processed band's magnitude response from renders of an
// impulse, for the manual.
//
//     tessavore-response-plot --impulse IMPULSE.wav
//         writes the impulse: one sample of 0.01 (-40 dBFS) at the start of 0.34 s of silence,
//         mono, 48 kHz, 32-bit float
//     tessavore-response-plot OUTPUT.png IMPULSE.wav LABEL=RENDER.wav ...
//         draws one curve per render of that impulse (made with --parallel 100 --bit-depth 32f)
//
// With the whole band added (--parallel 100), a render is the impulse through the soft clipper
// plus the band's impulse response; at -40 dBFS the clipper is linear to within 0.01 dB and the
// band stays far under the threshold, so no gain reduction or makeup acts. What is left after
// taking the clipped impulse away is the band-pass filter's impulse response, and its spectrum
// the band's magnitude response.

#include "io/PendingOutputFile.h"
#include "plot/ChartPanel.h"

#include "editor/Palette.h"

#include <StageFormulas.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <iostream>

namespace
{
using namespace tessavore::render;

constexpr double sampleRate = 48000.0;
constexpr int fftOrder = 14;
constexpr int length = 1 << fftOrder;
constexpr float impulseLevel = 0.01f;

[[noreturn]] void fail (ExitCode code, const juce::String& message)
{
    throw RenderFailure { code, message };
}

juce::File argumentFile (const char* argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argument));
}

void writeImpulse (const juce::File& target)
{
    juce::AudioBuffer<float> impulse (1, length);
    impulse.clear();
    impulse.setSample (0, 0, impulseLevel);

    PendingOutputFile pending (target);
    {
        auto stream = pending.getTemporaryFile().createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer;

        if (stream != nullptr)
            writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, 1, 32, {}, 0));

        if (writer == nullptr)
            fail (ExitCode::writeFailed, "cannot write '" + target.getFullPathName() + "'");

        stream.release();

        if (! writer->writeFromAudioSampleBuffer (impulse, 0, length))
            fail (ExitCode::writeFailed, "cannot write '" + target.getFullPathName() + "'");
    }
    pending.commit (true);
}

juce::AudioBuffer<float> readMono (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->lengthInSamples < length)
        fail (ExitCode::unreadableInput, "'" + file.getFullPathName() + "' is not a render of the impulse");

    juce::AudioBuffer<float> audio (1, length);
    reader->read (&audio, 0, length, 0, true, false);
    return audio;
}

/** Gain of the band in dB at each FFT bin from 20 Hz up. */
std::vector<juce::Point<double>> bandResponse (const juce::AudioBuffer<float>& impulse, const juce::AudioBuffer<float>& render)
{
    std::vector<float> spectrum (2 * length, 0.0f);

    for (int i = 0; i < length; ++i)
    {
        const auto dry = tessavore::engine::formulas::softClip (static_cast<double> (impulse.getSample (0, i)));
        spectrum[(size_t) i] = static_cast<float> ((render.getSample (0, i) - dry) / impulseLevel);
    }

    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (spectrum.data(), true);

    std::vector<juce::Point<double>> points;

    for (int bin = 1; bin <= length / 2; ++bin)
    {
        const auto frequency = bin * sampleRate / length;

        if (frequency >= 20.0 && frequency <= 20000.0)
            points.push_back ({ frequency, 20.0 * std::log10 (std::max (1.0e-6f, spectrum[(size_t) bin])) });
    }

    return points;
}

void drawResponses (const juce::File& target, const juce::File& impulseFile, const juce::StringArray& curves)
{
    using namespace tessavore::editor::palette;
    const juce::Colour colours[] { textSecondary, accent, goldMid, goldLight, juce::Colour (0xffb48cff) };

    const auto impulse = readMono (impulseFile);
    juce::Image image (juce::Image::RGB, 960, 480, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    fillPlotBackground (g, image.getBounds());
    drawPlotHeader (g, { 22, 14, 900, 48 }, "Band-pass magnitude response", "the processed band's gain against frequency, measured on renders of an impulse");

    const ChartAxis frequency { 20.0, 20000.0, true, { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 }, "Hz" };
    const ChartAxis gain { -36.0, 24.0, false, { 24, 12, 0, -12, -24, -36 }, {} };
    const ChartPanel chart ({ 72, 100, 864, 330 }, frequency, gain);
    chart.drawFrame (g, "GAIN  dB", true);

    std::vector<std::pair<juce::String, juce::Colour>> legend;

    for (int i = 0; i < curves.size(); ++i)
    {
        const auto label = curves[i].upToFirstOccurrenceOf ("=", false, false);
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (curves[i].fromFirstOccurrenceOf ("=", false, false));
        const auto colour = colours[(size_t) i % std::size (colours)];
        chart.drawTrace (g, bandResponse (impulse, readMono (file)), colour, 1.8f);
        legend.push_back ({ label, colour });
    }

    chart.drawLegend (g, legend);

    PendingOutputFile pending (target);
    {
        juce::FileOutputStream stream (pending.getTemporaryFile());

        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
            fail (ExitCode::writeFailed, "cannot write '" + target.getFullPathName() + "'");
    }
    pending.commit (true);
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    try
    {
        if (argc == 3 && juce::String (argv[1]) == "--impulse")
        {
            writeImpulse (argumentFile (argv[2]));
            return 0;
        }

        if (argc < 4 || juce::String (argv[1]).startsWith ("-"))
        {
            std::cerr << "usage: tessavore-response-plot --impulse IMPULSE.wav\n"
                         "       tessavore-response-plot OUTPUT.png IMPULSE.wav LABEL=RENDER.wav...\n";
            return static_cast<int> (ExitCode::usage);
        }

        juce::StringArray curves;

        for (int i = 3; i < argc; ++i)
            curves.add (juce::String::fromUTF8 (argv[i]));

        drawResponses (argumentFile (argv[1]), argumentFile (argv[2]), curves);
        std::cout << "wrote " << argumentFile (argv[1]).getFullPathName() << "\n";
        return 0;
    }
    catch (const RenderFailure& failure)
    {
        std::cerr << "tessavore-response-plot: " << failure.message << std::endl;
        return static_cast<int> (failure.code);
    }
}
