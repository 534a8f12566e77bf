#pragma once

// The built bundle as a host runs it, through the raw VST3 interfaces: stereo at 48 kHz, a
// bursty programme (a 110 Hz sine and noise bursts), and the host's automation made before the
// run, so that only the plug-in's side of it is measured. The timed host-level benchmarks and
// the instruction-count runs both drive the bundle through this.

#include "RawVst3.h"
#include "Vst3ParameterIds.h"

#include <cmath>
#include <string_view>
#include <vector>

namespace tessavore::bench
{
inline constexpr double hostSampleRate = 48000.0;

enum class HostCase
{
    steady, // the parameters at rest
    saturated, // saturation at 60 %
    moving, // new frequency and Q values at the start of every block, so the ramps never rest
    nanLaced, // one NaN in every 64 frames of the left input, as a broken plug-in upstream sends
    subnormal, // the programme at -760 dB, most of it below the smallest normal float
    fourAtStart, // all four parameters changed at the start of every block
    fourInside // the same four changes at samples 8, 24, 40 and 56 of every 64-frame block
};

struct NamedHostCase
{
    std::string_view name;
    HostCase value;
};

/** The cases that run at both block sizes, in the order the tables list them. */
inline constexpr NamedHostCase hostLevelCases[] { { "steady", HostCase::steady },
                                                  { "saturated", HostCase::saturated },
                                                  { "moving", HostCase::moving },
                                                  { "nan", HostCase::nanLaced },
                                                  { "subnormal", HostCase::subnormal } };

/** One instance of the bundle, started, with its programme and its automation. */
class HostLevelRun
{
public:
    HostLevelRun (const host::RawVst3Module& module, HostCase c, int blockSizeToUse)
        : plugin (module), processing (plugin, 2), which (c), blockSize (blockSizeToUse), buffer (2, blockSizeToUse)
    {
        if (! plugin.isValid())
            return;

        processing.start (hostSampleRate, blockSize);

        for (int channel = 0; channel < 2; ++channel)
            input[channel] = programme (channel);

        host::ParameterChangeList initial;
        initial.add (vst3ids::saturation, 0, which == HostCase::saturated ? 0.6 : 0.0);
        buffer.clear();
        processing.processInPlace (buffer, &initial);

        if (which == HostCase::fourAtStart || which == HostCase::fourInside)
        {
            const juce::uint32 ids[] { vst3ids::frequency, vst3ids::q, vst3ids::parallelAmount, vst3ids::saturation };

            for (int i = 0; i < 4; ++i)
            {
                const auto offset = which == HostCase::fourInside ? 8 + 16 * i : 0;
                changesEven.add (ids[i], offset, 0.4 + 0.05 * i);
                changesOdd.add (ids[i], offset, 0.6 - 0.05 * i);
            }
        }
        else if (which == HostCase::moving)
        {
            changesEven.add (vst3ids::frequency, 0, 0.45);
            changesEven.add (vst3ids::q, 0, 0.3);
            changesOdd.add (vst3ids::frequency, 0, 0.6);
            changesOdd.add (vst3ids::q, 0, 0.55);
        }
    }

    bool isValid() const noexcept { return plugin.isValid(); }

    /** The next block of the programme into the buffer, as the host's side of every block. */
    void fillNextBlock()
    {
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, input[channel].data() + position, blockSize);

        position = (position + blockSize) % (static_cast<int> (input[0].size()) - blockSize);
    }

    /** Fills and processes the next block, with the case's automation. */
    void processNextBlock()
    {
        fillNextBlock();
        const auto automated = which == HostCase::moving || which == HostCase::fourAtStart || which == HostCase::fourInside;
        processing.processInPlace (buffer, automated ? (block % 2 == 0 ? &changesEven : &changesOdd) : nullptr);
        ++block;
    }

    const float* output() const noexcept { return buffer.getReadPointer (0); }

private:
    std::vector<float> programme (int channel) const
    {
        std::vector<float> samples (static_cast<size_t> (hostSampleRate));
        juce::Random random (5 + channel);
        // -760 dB: 1e-38, just under the smallest normal float.
        const auto level = which == HostCase::subnormal ? std::pow (10.0, -760.0 / 20.0) : 1.0;

        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto t = static_cast<double> (i) / hostSampleRate;
            const auto burst = std::fmod (t, 0.25) < 0.03 ? 0.8f : 0.05f;
            const auto sample = static_cast<float> (0.3 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)) + burst * (random.nextFloat() * 2.0f - 1.0f);
            samples[i] = static_cast<float> (level * static_cast<double> (sample));
        }

        // Off the blocks' starts, so that the NaN sits inside a block at either block size.
        if (which == HostCase::nanLaced && channel == 0)
            for (size_t i = 37; i < samples.size(); i += 64)
                samples[i] = std::numeric_limits<float>::quiet_NaN();

        return samples;
    }

    host::RawVst3Plugin plugin;
    host::RawVst3Processing processing;
    HostCase which;
    int blockSize;
    std::vector<float> input[2];
    juce::AudioBuffer<float> buffer;
    host::ParameterChangeList changesEven, changesOdd;
    int position = 0;
    juce::int64 block = 0;
};
} // namespace tessavore::bench
