// Renders a fixed programme through the engine, with every vector instruction set this processor
// has, and writes the output as raw 32-bit floats: one program built twice (against two xsimd
// versions, or for two processors) must write the same samples, which compare-renders.py checks.

#include "TessavoreEngine.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
/** A fixed noise sequence, the same on every platform and library version. */
struct Noise
{
    uint32_t state = 0x2545f491u;

    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
    }
};

/** Noise bursts, a sine in the band, silence, a loud low sine and quiet noise, in turns. */
float programme (int channel, int64_t n, double sampleRate, Noise& noise)
{
    const auto t = static_cast<double> (n) / sampleRate;
    const auto phase = 2.0 * M_PI * t;

    switch (static_cast<int> (t / 0.5) % 5)
    {
        case 0:
            return (std::fmod (t, 0.125) < 0.03 ? 0.9f : 0.03f) * noise.next();
        case 1:
            return static_cast<float> (0.4 * std::sin (1200.0 * phase + channel));
        case 2:
            return 0.0f;
        case 3:
            return static_cast<float> (1.5 * std::sin (80.0 * phase + channel));
        default:
            return 0.1f * noise.next();
    }
}

/** Every parameter moving now and then, resting in between. */
tessavore::engine::EngineParameters automation (int block)
{
    tessavore::engine::EngineParameters p;
    if ((block / 30) % 2 == 1)
    {
        const auto phase = static_cast<float> (block) * 0.02f;
        p.frequency = 60.0f * std::pow (100.0f, 0.5f + 0.5f * std::sin (phase));
        p.q = 0.5f + 4.0f * (0.5f + 0.5f * std::sin (phase * 1.3f));
        p.parallelAmount = 80.0f;
        p.saturation = 60.0f;
    }
    return p;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT.f32\n", argv[0]);
        return 2;
    }

    std::FILE* output = std::fopen (argv[1], "wb");
    if (output == nullptr)
    {
        std::perror (argv[1]);
        return 1;
    }

    constexpr int blockSizes[] = { 512, 1, 67, 256, 1024, 13 };
    std::vector<float> left (1024), right (1024);
    size_t written = 0;

    for (int table = 0; table < tessavore::engine::numAvailableVectorKernels(); ++table)
    {
        const auto& kernels = tessavore::engine::availableVectorKernels (table);

        for (const auto sampleRate : { 44100.0, 96000.0 })
            for (const auto channels : { 1, 2 })
            {
                tessavore::engine::TessavoreEngine engine;
                engine.useVectorKernels (kernels);
                engine.prepare (sampleRate, channels, {});
                Noise noise;
                int64_t n = 0;

                for (int block = 0; n < static_cast<int64_t> (2.5 * sampleRate); ++block)
                {
                    const auto size = blockSizes[static_cast<size_t> (block) % std::size (blockSizes)];
                    for (int i = 0; i < size; ++i, ++n)
                    {
                        left[static_cast<size_t> (i)] = programme (0, n, sampleRate, noise);
                        right[static_cast<size_t> (i)] = programme (1, n, sampleRate, noise);
                    }

                    engine.process (left.data(), channels == 2 ? right.data() : nullptr, size, automation (block));
                    written += std::fwrite (left.data(), sizeof (float), static_cast<size_t> (size), output);
                    if (channels == 2)
                        written += std::fwrite (right.data(), sizeof (float), static_cast<size_t> (size), output);
                }
            }

        std::printf ("%s: rendered\n", kernels.instructionSet);
    }

    if (std::fclose (output) != 0)
        return 1;

    std::printf ("%zu samples written to %s\n", written, argv[1]);
    return 0;
}
