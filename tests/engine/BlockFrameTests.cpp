/*
 * Checks that audio comes out right however a host cuts it into blocks, and how parameter glides,
 * low or invalid sample rates, and NaN, infinite or huge samples are handled. Most tests drive a
 * processor through EngineRig: set parameters, prepare, run a signal, then read the meters, the
 * filter's present values or the output. Order matters there, because prepare puts the ramps
 * straight on the present parameters, while a change made afterwards glides. The bit-exact test
 * goes below the processor and runs the engine itself through processInBlocks, once per vector
 * kernel table. Each test builds its own rigs or engines, so no state passes between tests.
 */
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
bool sameMeters (const tessavore::engine::AnalysisMeters& a, const tessavore::engine::AnalysisMeters& b)
{
    return std::memcmp (&a, &b, sizeof (tessavore::engine::AnalysisMeters)) == 0;
}

TEST (BlockFrame, FrequencyGlidesGeometricallyForTwentyFiveMilliseconds)
{
    // Blocks of one sample let the callback read the cutoff after each single step of the ramp.
    EngineRig rig (2, 48000.0, 1);
    rig.setPlain ("frequency", 100.0f);
    // Preparing again after the change makes 100 Hz the ramp's resting point; otherwise the first
    // run would glide there from the earlier value.
    rig.prepare (2, 48000.0, 1);
    const auto from = rig.plain ("frequency");

    // Right after prepare the ramp sits on the parameter: no glide in the first block.
    rig.run (EngineRig::silence, 1);
    EXPECT_EQ (rig.processor.getBandPassCutoffHz(), from);

    rig.setPlain ("frequency", 1000.0f);
    const auto to = rig.plain ("frequency");
    std::vector<float> cutoffs;
    rig.run (EngineRig::silence, 1300, [&] (const auto&) { cutoffs.push_back (rig.processor.getBandPassCutoffHz()); });

    // 1200 samples at 48 kHz, a factor of 10^(1/1200) per sample: about 316 Hz halfway.
    EXPECT_NEAR (cutoffs[0] / from, std::pow (10.0, 1.0 / 1200.0), 1.0e-5);
    // Index 599 is the value after 600 of 1200 steps: 100 * 10^(600/1200) = 316.2 Hz. A linear
    // glide would be at 550 Hz here.
    EXPECT_NEAR (cutoffs[599], 100.0 * std::sqrt (10.0), 0.05);
    // Index 1198 is the 1199th step and still short of the target; the 1200th (0.025 * 48000) must
    // land on it exactly, not merely close, and stay there.
    EXPECT_LT (cutoffs[1198], to);
    EXPECT_EQ (cutoffs[1199], to);
    EXPECT_EQ (cutoffs[1299], to);

    // Setting the same target again mid-ramp does not restart it.
    rig.setPlain ("frequency", 100.0f);
    // Half of the glide from 1000 down to 100 Hz, which leaves the cutoff near 316 Hz.
    rig.run (EngineRig::silence, 600);
    rig.setPlain ("frequency", 100.0f);
    rig.run (EngineRig::silence, 600);
    // Two halves of 600 samples complete the one glide. Had the second set restarted it, the
    // cutoff would now be only halfway from 316 to 100 Hz, near 178 Hz.
    EXPECT_EQ (rig.processor.getBandPassCutoffHz(), rig.plain ("frequency"));
}

TEST (BlockFrame, QGlidesLinearlyAndEveryRampRestartsAtPrepare)
{
    EngineRig rig (2, 44100.0, 1);
    rig.setPlain ("q", 1.0f);
    rig.prepare (2, 44100.0, 1);
    rig.setPlain ("q", 12.0f);
    std::vector<float> resonances;
    rig.run (EngineRig::silence, 1102, [&] (const auto&) { resonances.push_back (rig.processor.getBandPassResonance()); });

    // floor(0.025 * 44100) = 1102 equal steps.
    EXPECT_NEAR (resonances[0] - 1.0f, 11.0f / 1102.0f, 1.0e-4);
    // The step in the middle must be as large as the first, about 0.00998. A geometric glide from
    // 1 to 12 would step by about 0.0023 at the start and 0.0078 here, both outside the tolerance.
    EXPECT_NEAR (resonances[550] - resonances[549], 11.0f / 1102.0f, 1.0e-4);
    EXPECT_LT (resonances[1100], 12.0f);
    EXPECT_EQ (resonances[1101], 12.0f);

    // A re-prepare jumps straight to the present values.
    rig.setPlain ("q", 3.0f);
    rig.prepare (2, 96000.0, 1);
    rig.run (EngineRig::silence, 1);
    // No sample ran between the change to 3 and the prepare, so a ramp that survived prepare would
    // still be close to 12 after this one sample.
    EXPECT_EQ (rig.processor.getBandPassResonance(), rig.plain ("q"));
}

TEST (BlockFrame, BandGainAtTheCentreEqualsQ)
{
    // The expected level is Q times the amplitude in dB: with an amplitude of 0.01, a Q of 0.5
    // gives 20 log10 (0.005) = -46.0 dB and a Q of 5 gives -26.0 dB.
    for (const auto q : { 0.5f, 1.2f, 5.0f })
    {
        SCOPED_TRACE (q);
        // Mono sine at exactly 40 samples a cycle, so one sample lands on each crest.
        EngineRig rig (1, 48000.0, 480);
        rig.setPlain ("q", q);
        rig.prepare (1, 48000.0, 480);
        const auto amplitude = 0.01;
        // 48000 / 40 = 1200 Hz has to be the band's centre, which this test leaves at the rig's
        // setting. Two seconds let the filter settle, and each block of 480 samples holds 12 whole
        // cycles, so the last block's peak is a full crest.
        rig.runSeconds ([&] (int, long long n) { return static_cast<float> (amplitude * std::sin (juce::MathConstants<double>::twoPi * static_cast<double> (n) / 40.0)); }, 2.0);

        EXPECT_NEAR (rig.processor.getAnalysisMeters().detectorDb, 20.0 * std::log10 (rig.plain ("q") * amplitude + 1.0e-8), 0.005);
    }
}

TEST (BlockFrame, EmptyBlocksChangeNothing)
{
    EngineRig rig, twin;
    const auto signal = rig.sineCosinePair (0.4, 900.0);
    rig.setPlain ("frequency", 3000.0f);
    twin.setPlain ("frequency", 3000.0f);
    // 700 samples are fewer than the 1200 of a 25 ms glide at 48 kHz, so the empty block arrives
    // while the frequency ramp is still moving.
    rig.run (signal, 700);
    twin.run (signal, 700);

    const auto before = rig.processor.getAnalysisMeters();
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // Only this rig gets the empty block; the twin has the same history without it and serves as
    // the reference.
    rig.processor.processBlock (empty, midi);
    EXPECT_TRUE (sameMeters (rig.processor.getAnalysisMeters(), before));

    // Ramps, filters and dynamics carry on exactly as if the empty block never came.
    std::vector<float> a, b;
    // 3000 samples take both rigs through the rest of the glide and beyond it. The comparison is
    // exact, so a ramp that had advanced by a single step would show.
    rig.run (signal, 3000, [&] (const auto& buffer) { a.insert (a.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + buffer.getNumSamples()); });
    twin.run (signal, 3000, [&] (const auto& buffer) { b.insert (b.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + buffer.getNumSamples()); });
    EXPECT_EQ (a, b);
    EXPECT_TRUE (sameMeters (rig.processor.getAnalysisMeters(), twin.processor.getAnalysisMeters()));
}

TEST (BlockFrame, MonoWritesChannelZeroOnly)
{
    EngineRig rig (1);
    // The buffer has one channel more than the mono processor uses; the constant 0.25 in it
    // reveals any write.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, 0.5f * std::sin (0.157f * static_cast<float> (i)));
        buffer.setSample (1, i, 0.25f);
    }

    rig.processor.processBlock (buffer, midi);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (1, i), 0.25f);

    // Guards against a processor that passes the test by doing nothing: channel 0 must differ from
    // its dry input.
    EXPECT_NE (buffer.getSample (0, 100), 0.5f * std::sin (0.157f * 100.0f));
}

TEST (BlockFrame, CutoffStaysBelowNyquistAtLowSampleRates)
{
    struct Case
    {
        double sampleRate;
        float expectedCutoff;
    };

    // At 44.1 kHz and above the 20 kHz top of the range is left alone.
    const Case cases[] { { 8000.0, 3920.0f }, { 22050.0, 10804.5f }, { 32000.0, 15680.0f }, { 44100.0, 20000.0f }, { 48000.0, 20000.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        EngineRig rig;
        rig.setPlain ("frequency", 20000.0f);
        rig.setPlain ("q", 12.0f);
        rig.prepare (2, c.sampleRate, 512);

        float peak = 0.0f;
        juce::Random random (7);
        rig.runSeconds ([&] (int, long long) { return random.nextFloat() * 2.0f - 1.0f; }, 2.0);
        // 3 radians per sample is about 0.477 of the sample rate, just under Nyquist. At 8 kHz
        // that is some 3820 Hz, close to the limited cutoff of 3920 Hz, where a Q of 12 resonates.
        // The peak covers this run only, not the noise before it.
        rig.run ([&] (int, long long n) { return static_cast<float> (std::sin (3.0 * static_cast<double> (n))); },
                 static_cast<long long> (c.sampleRate),
                 [&] (const auto& buffer) { peak = std::max (peak, buffer.getMagnitude (0, buffer.getNumSamples())); });

        EXPECT_FLOAT_EQ (rig.processor.getBandPassCutoffHz(), c.expectedCutoff);
        EXPECT_TRUE (std::isfinite (peak));
        // The clipper's ceiling, about 1.053.
        EXPECT_LT (peak, 1.0f / 0.95f);
        const auto m = rig.processor.getAnalysisMeters();
        EXPECT_TRUE (std::isfinite (m.envelopeDb) && std::isfinite (m.gainReductionDb));
        // At the centre the band's gain equals Q, and 20 log10 (12) is 21.6 dB for a full-scale
        // input; 30 dB leaves room above that but catches a filter that runs away.
        EXPECT_LT (m.detectorDb, 30.0f);
    }
}

TEST (BlockFrame, NonFiniteInputDoesNotPoisonLaterBlocks)
{
    for (const auto poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (poison);
        EngineRig rig;
        const auto signal = rig.sineCosinePair (0.3, 1200.0);
        rig.runSeconds (signal, 0.5);

        // The position n carries on from the earlier run, and 512 samples in a row contain exactly
        // one n with n % 512 == 100, so a single left sample is poisoned wherever the run starts.
        rig.run ([&] (int channel, long long n) { return n % 512 == 100 && channel == 0 ? poison : signal (channel, n); }, 512);

        bool allFinite = true;
        rig.run (signal, 512 * 4, [&] (const auto& buffer)
                 {
                     for (int channel = 0; channel < 2; ++channel)
                         for (int i = 0; i < buffer.getNumSamples(); ++i)
                             allFinite = allFinite && std::isfinite (buffer.getSample (channel, i));
                 });

        EXPECT_TRUE (allFinite);
        const auto m = rig.processor.getAnalysisMeters();
        // The table holds pointers to members, so a meter added to it is checked here as well.
        for (const auto& meter : tessavore::engine::meters)
            EXPECT_TRUE (std::isfinite (m.*meter.value)) << meter.key;
        // This pair settles near 20 log10 (1.2 * 0.3 / sqrt 2) = -11.9 dB, whereas an engine left
        // silent would read far below -30.
        EXPECT_GT (m.detectorDb, -30.0f); // processing resumed on the signal
    }
}

/** `input` (one vector per channel) through a fresh engine in blocks of `blockSize`, the ramps
    heading from where prepare() left them to `parameters`; the output, channel after channel. */
std::vector<float> processInBlocks (const tessavore::engine::VectorKernels& kernels,
                                    std::vector<std::vector<float>> input,
                                    int blockSize,
                                    const tessavore::engine::EngineParameters& start,
                                    const tessavore::engine::EngineParameters& parameters,
                                    tessavore::engine::AnalysisMeters& meters)
{
    tessavore::engine::TessavoreEngine engine;
    engine.useVectorKernels (kernels);
    engine.prepare (48000.0, static_cast<int> (input.size()), start);
    const auto length = static_cast<int> (input[0].size());

    // The engine works in place on this function's own copy of the input, which is why the same
    // vectors are returned as output. The last block is cut to what remains, and mono passes a
    // null right channel.
    for (int done = 0; done < length; done += blockSize)
        engine.process (input[0].data() + done, input.size() > 1 ? input[1].data() + done : nullptr, std::min (blockSize, length - done), parameters);

    meters = engine.getAnalysisMeters();
    std::vector<float> output;

    for (const auto& channel : input)
        output.insert (output.end(), channel.begin(), channel.end());

    return output;
}

TEST (BlockFrame, NonFiniteAndHugeInputSoundAsTheCarefulWayToTheBit)
{
    // One sample per block takes the careful way for every sample: an Inf or NaN plays as
    // silence and the engine starts afresh from it; a sample whose band overflows passes dry.
    // A whole chunk in one block must come out the same, to the bit, however the engine gets
    // there. The poison sits at several places of the first chunk, on one channel or on both;
    // the second chunk is clean and shows that the states carried on alike.
    constexpr int length = 2 * tessavore::engine::TessavoreEngine::chunkSize;
    // The last two are finite, so they are not replaced as bad input, but they are large enough
    // that arithmetic on them can overflow.
    const float poisons[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1.0e30f, 3.0e38f };
    const std::vector<int> placements[] { { 0 }, { 1 }, { 37 }, { 255 }, { 100, 101 }, { 5, 130, 250 }, { 0, 64, 128, 192 } };
    const tessavore::engine::EngineParameters resting { 1200.0f, 1.2f, 60.0f, 30.0f };
    // The last two values are the same in all the parameter sets used here; only the first two
    // ramps ever move.
    const tessavore::engine::EngineParameters moving { 3000.0f, 6.0f, 60.0f, 30.0f };

    // 2 channel counts, 5 poisons, 7 placements and 2 ramp states make 140 cases for each kernel
    // table available on the machine.
    for (int table = 0; table < tessavore::engine::numAvailableVectorKernels(); ++table)
        for (const auto channels : { 1, 2 })
            for (const auto poison : poisons)
                for (const auto& places : placements)
                    for (const auto rampsMove : { false, true })
                    {
                        const auto& kernels = tessavore::engine::availableVectorKernels (table);
                        SCOPED_TRACE (testing::Message() << kernels.instructionSet << ", " << channels << " ch, " << poison << " at " << places.front()
                                                         << (places.size() > 1 ? " and more" : "") << (rampsMove ? ", ramps moving" : ""));
                        juce::Random random (7);
                        std::vector<std::vector<float>> input (static_cast<size_t> (channels), std::vector<float> (length));

                        for (int i = 0; i < length; ++i)
                            for (auto& channel : input)
                                channel[static_cast<size_t> (i)] = 0.4f * std::sin (0.07f * static_cast<float> (i)) + 0.3f * (random.nextFloat() * 2.0f - 1.0f);

                        // In stereo, every other place is poisoned on the right channel instead.
                        for (size_t k = 0; k < places.size(); ++k)
                            input[k % 2 == 1 ? input.size() - 1 : 0][static_cast<size_t> (places[k])] = poison;

                        const auto start = rampsMove ? tessavore::engine::EngineParameters { 300.0f, 0.7f, 60.0f, 30.0f } : resting;
                        const auto target = rampsMove ? moving : resting;
                        tessavore::engine::AnalysisMeters carefulMeters, chunkMeters;
                        const auto careful = processInBlocks (kernels, input, 1, start, target, carefulMeters);
                        const auto chunked = processInBlocks (kernels, input, tessavore::engine::TessavoreEngine::chunkSize, start, target, chunkMeters);

                        const auto sameBits = [] (float a, float b)
                        { return std::memcmp (&a, &b, sizeof (float)) == 0; };
                        // The output holds one channel after the other, so in stereo an index of
                        // `length` or more lies in the right channel. With no difference, mismatch
                        // stops at the end and the index equals the size.
                        const auto firstDifference = std::mismatch (careful.begin(), careful.end(), chunked.begin(), sameBits).first - careful.begin();
                        EXPECT_EQ (firstDifference, static_cast<long> (careful.size())) << "first different sample";
                        EXPECT_TRUE (std::all_of (chunked.begin(), chunked.end(), [] (float x)
                                                  { return std::isfinite (x); }));
                        // Only meters that do not depend on block length are compared. The
                        // detector and gain reduction readings are block peaks, and the last block
                        // is one sample in one run and a whole chunk in the other.
                        EXPECT_EQ (carefulMeters.envelopeDb, chunkMeters.envelopeDb);
                        EXPECT_EQ (carefulMeters.averageDb, chunkMeters.averageDb);
                        EXPECT_EQ (carefulMeters.makeupDb, chunkMeters.makeupDb);

                        // Inf or NaN with the ramps at rest: what follows the last poisoned sample
                        // is what a freshly prepared engine makes of it, that sample played as
                        // silence. (Whether a huge sample overflows depends on the states; the
                        // equality above covers it.)
                        if (rampsMove || std::isfinite (poison))
                            continue;

                        const auto from = static_cast<size_t> (places.back());
                        auto tail = input;

                        for (auto& channel : tail)
                        {
                            channel.erase (channel.begin(), channel.begin() + static_cast<long> (from));
                            // Only a channel that was itself poisoned here is silenced; the other
                            // one keeps its sample.
                            channel[0] = std::isfinite (channel[0]) ? channel[0] : 0.0f;
                        }

                        // The tail's blocks start at the poisoned sample, so their boundaries
                        // generally fall elsewhere than in the chunked run, and the output must
                        // not depend on that. Overwriting chunkMeters is harmless, as its
                        // comparisons are done.
                        const auto fresh = processInBlocks (kernels, tail, tessavore::engine::TessavoreEngine::chunkSize, resting, resting, chunkMeters);

                        for (size_t c = 0; c < input.size(); ++c)
                        {
                            // Skips c whole channels, then the samples before the last poisoned
                            // one.
                            const auto* const chunkedTail = chunked.data() + c * length + from;
                            EXPECT_TRUE (std::equal (chunkedTail, chunkedTail + tail[0].size(), fresh.data() + c * tail[0].size(), sameBits)) << "channel " << c;
                        }
                    }
}

TEST (BlockFrame, APrepareAtARateThatIsNotFiniteAndPositiveLeavesTheProcessorPassingAudioThrough)
{
    const double rates[] { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };

    for (const auto rate : rates)
    {
        SCOPED_TRACE (rate);
        TessavoreAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (rate, 64);
        processor.prepareToPlay (rate, 64);

        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        for (int i = 0; i < 64; ++i)
        {
            buffer.setSample (0, i, 0.01f * static_cast<float> (i));
            buffer.setSample (1, i, i == 5 ? std::numeric_limits<float>::infinity() : -0.01f * static_cast<float> (i));
        }

        buffer.setSample (0, 9, std::numeric_limits<float>::quiet_NaN());
        processor.processBlock (buffer, midi);

        for (int i = 0; i < 64; ++i)
        {
            // Exact equality: finite samples pass unchanged and a non-finite one becomes 0 on its
            // own channel only. At index 9 the left is silenced while the right keeps its -0.09.
            EXPECT_EQ (buffer.getSample (0, i), i == 9 ? 0.0f : 0.01f * static_cast<float> (i));
            EXPECT_EQ (buffer.getSample (1, i), i == 5 ? 0.0f : -0.01f * static_cast<float> (i));
        }
    }
}

TEST (BlockFrame, HostSweepsStayFiniteAndBelowTheClipperCeiling)
{
    const double rates[] { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
    const int blockSizes[] { 0, 1, 7, 64, 512, 4096, 8192, -1 }; // -1: sizes varying within the run
    const int varying[] { 13, 0, 512, 1, 8192, 77, 4096, 7, 64, 3000 };

    for (const auto rate : rates)
        for (const auto block : blockSizes)
            for (const auto channels : { 1, 2 })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, block " << block << ", " << channels << " ch");
                // The fixed size 0 and the varying run are prepared for 8192, the largest block
                // that `varying` contains.
                EngineRig rig (channels, rate, block <= 0 ? 8192 : block);
                rig.setPlain ("frequency", 20000.0f);
                rig.setPlain ("q", 12.0f);
                rig.setPlain ("saturation", 100.0f);
                rig.setPlain ("parallelAmount", 100.0f);

                juce::Random random (static_cast<juce::int64> (rate) + block);
                juce::AudioBuffer<float> buffer (channels, 8192);
                juce::MidiBuffer midi;
                float peak = 0.0f;
                // A tenth of a second: 800 samples at 8 kHz, 38400 at 384 kHz.
                auto remaining = static_cast<int> (rate * 0.1);

                for (int call = 0; remaining > 0 && call < 4000; ++call)
                {
                    // A sudden jump from the top of the range to 40 Hz. Only runs of more than 30
                    // calls get here; 800 samples in blocks of 64 end after 13.
                    if (call == 30)
                        rig.setPlain ("frequency", 40.0f);

                    const auto n = std::min (remaining, block >= 0 ? block : varying[call % 10]);
                    // Shrinks or grows within the memory allocated for 8192 samples. Old contents
                    // are not kept, as the loop below fills every sample.
                    buffer.setSize (channels, n, false, false, true);

                    for (int channel = 0; channel < channels; ++channel)
                        for (int i = 0; i < n; ++i)
                            buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * 4.0f);

                    rig.processor.processBlock (buffer, midi);

                    if (n > 0)
                        peak = std::max (peak, buffer.getMagnitude (0, n) + (std::isfinite (buffer.getMagnitude (0, n)) ? 0.0f : 1.0e9f));

                    // With a fixed size of 0 nothing would be used up, so each call counts as one
                    // sample. An empty block within the varying run takes nothing off; the call
                    // counter still moves on to the next size.
                    remaining -= std::max (n, block == 0 ? 1 : 0);
                }

                EXPECT_TRUE (std::isfinite (peak));
                EXPECT_LT (peak, 1.0f / 0.95f);
            }
}
} // namespace
