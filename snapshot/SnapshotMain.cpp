// Renders the editor at its initial size into a PNG, with meters fed by a real signal:
//     tessavore-snapshot <output.png>

#include "ParameterLayout.h"
#include "PluginEditor.h"
#include "PluginEditorInspector.h"

#include <cmath>
#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int samplesPerTick = 1584; // 33 ms at 48 kHz

/** A kick-like thump every 250 ms over a swelling 1.2 kHz tone: enough programme for the
    dynamics stage to show gain reduction, makeup and a moving threshold. */
class TestSignal
{
public:
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (double) sampleIndex / sampleRate;
            const auto sinceBeat = std::fmod (t, 0.25);
            const auto thump = 0.7 * std::exp (-sinceBeat * 18.0) * std::sin (juce::MathConstants<double>::twoPi * 110.0 * sinceBeat);
            const auto swell = 0.25 * (0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 0.5 * t));
            const auto tone = swell * std::sin (juce::MathConstants<double>::twoPi * 1200.0 * t);
            const auto sample = (float) (thump + tone);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.setSample (channel, i, sample);

            ++sampleIndex;
        }
    }

private:
    juce::int64 sampleIndex = 0;
};

} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tessavore-snapshot <output.png>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    TessavoreAudioProcessor processor;
    tessavore::parameters::setPlainValue (processor.parameterState, tessavore::parameters::saturation.id, 40.0f);
    processor.prepareToPlay (sampleRate, blockSize);

    TestSignal signal;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    const auto processSamples = [&] (int numSamples)
    {
        for (int done = 0; done < numSamples; done += blockSize)
        {
            signal.fill (buffer);
            processor.processBlock (buffer, midi);
        }
    };

    processSamples ((int) sampleRate * 3);

    const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& tessavoreEditor = dynamic_cast<TessavoreAudioProcessorEditor&> (*editor);

    // About a third of a second of refreshes, the audio running between them as in a host.
    for (int tick = 0; tick < 10; ++tick)
    {
        processSamples (samplesPerTick);
        TessavoreEditorInspector::tick (tessavoreEditor);
    }

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    outputFile.deleteFile();
    juce::FileOutputStream stream (outputFile);

    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        std::cerr << "could not write " << outputFile.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << outputFile.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
