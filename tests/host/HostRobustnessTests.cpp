// The built bundle against damaged projects, hostile samples and hosts that break the VST3
// rules: nothing may crash, and no non-finite sample may come out.

#include "HostHarness.h"
#include "RawVst3.h"
#include "Vst3ParameterIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
using namespace Steinberg;
using tessavore::host::ParameterChangeList;
using tessavore::host::RawVst3Module;
using tessavore::host::RawVst3Plugin;
using tessavore::host::RawVst3Processing;

const juce::File bundle { TESSAVORE_BUNDLE_PATH };

const Vst::ParamID frequencyId = vst3ids::frequency, qId = vst3ids::q, parallelAmountId = vst3ids::parallelAmount,
                   saturationId = vst3ids::saturation, bypassId = vst3ids::bypass;
const Vst::ParamID parameterIds[] { frequencyId, qId, parallelAmountId, saturationId };

/** The output stage's closed form, in double precision. */
double softClipped (double x) { return std::tanh (0.95 * x) / 0.95; }

// The output stage never exceeds 1 / 0.95, computed in float as the stage itself is.
constexpr double outputBound = 1.0f / 0.95f;

/** A programme with something in the band on both channels: a 1200 Hz tone plus a slower one. */
float programme (int channel, juce::int64 n)
{
    const auto t = static_cast<double> (n) / 48000.0;
    const auto phase = juce::MathConstants<double>::twoPi * t;
    return static_cast<float> (0.45 * std::sin (1200.0 * phase + channel) + 0.3 * std::sin (210.0 * phase));
}

void fillProgramme (juce::AudioBuffer<float>& buffer, juce::int64 start)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, programme (channel, start + i));
}

/** Every sample finite and inside the output stage's bound. */
::testing::AssertionResult isSafeOutput (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto y = buffer.getSample (channel, i);

            if (! std::isfinite (y) || std::abs (y) > outputBound)
                return ::testing::AssertionFailure() << "channel " << channel << " sample " << i << " is " << y;
        }
    }

    return ::testing::AssertionSuccess();
}

class HostRobustness : public ::testing::Test
{
protected:
    RawVst3Module module { bundle };
};

//==============================================================================
// Damaged projects

/** Each of the four parameters read back through a controller, as normalised values. */
std::array<double, 4> normalisedValues (RawVst3Plugin& plugin)
{
    std::array<double, 4> values {};

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = plugin.controller->getParamNormalized (parameterIds[i]);

    return values;
}

juce::MemoryBlock savedStateWith (const RawVst3Module& module, std::initializer_list<std::pair<Vst::ParamID, double>> values)
{
    // While the host is not playing, the controller's values go straight to the processor.
    RawVst3Plugin plugin (module);

    for (const auto& [id, value] : values)
        plugin.controller->setParamNormalized (id, value);

    return plugin.saveState();
}

size_t findBytes (const juce::MemoryBlock& block, const std::string& needle)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize()).find (needle);
}

/** The parameter document inside a saved state, for failure messages. */
std::string documentIn (const juce::MemoryBlock& state)
{
    const std::string bytes (static_cast<const char*> (state.getData()), state.getSize());
    const auto start = bytes.find ("<?xml");
    return start == std::string::npos ? std::string ("(no document)") : std::string (bytes.c_str() + start);
}

TEST_F (HostRobustness, EverySingleByteCorruptionOfASavedStateRestoresSafely)
{
    ASSERT_TRUE (module.isLoaded());

    const juce::MemoryBlock states[] {
        savedStateWith (module, {}),
        savedStateWith (module, { { frequencyId, 0.3 }, { qId, 0.6 }, { parallelAmountId, 0.8 }, { saturationId, 0.4 }, { bypassId, 1.0 } }),
    };

    RawVst3Plugin target (module), reader (module);
    ASSERT_TRUE (target.isValid() && reader.isValid());

    for (const auto& state : states)
    {
        ASSERT_NE (findBytes (state, "JUCEPrivateData"), std::string::npos);

        for (size_t byte = 0; byte < state.getSize(); ++byte)
        {
            SCOPED_TRACE (testing::Message() << "byte " << byte << " of " << state.getSize());
            auto damaged = state;
            static_cast<uint8*> (damaged.getData())[byte] ^= 0xFF;
            target.restoreState (damaged);

            const auto values = normalisedValues (target);

            for (const auto value : values)
                ASSERT_TRUE (std::isfinite (value) && value >= 0.0 && value <= 1.0) << value;

            // The next save is a well-formed state that restores to the same values.
            const auto saved = target.saveState();
            ASSERT_EQ (std::string (static_cast<const char*> (saved.getData()), 4), "VstW");
            ASSERT_NE (findBytes (saved, "VC2!"), std::string::npos);
            ASSERT_TRUE (reader.restoreState (saved));

            for (size_t i = 0; i < values.size(); ++i)
                ASSERT_NEAR (normalisedValues (reader)[i], values[i], 1.0e-6) << "parameter " << i << "\ndamaged: " << documentIn (damaged) << "\nsaved:   " << documentIn (saved);
        }
    }
}

TEST_F (HostRobustness, ADamagedPrivateDataLengthKeepsTheBypassAndStillRestoresTheParameters)
{
    const auto state = savedStateWith (module, { { frequencyId, 0.3 }, { bypassId, 1.0 } });
    // The private data is a tree of that same name, so the marker is the last occurrence.
    const auto marker = std::string (static_cast<const char*> (state.getData()), state.getSize()).rfind ("JUCEPrivateData");
    ASSERT_EQ (marker + 15, state.getSize());
    const auto lengthField = marker - 8;

    struct Case
    {
        const char* name;
        uint64 length;
        bool bypassRestored;
    };

    const auto intact = juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (state.getData()) + lengthField);
    const Case cases[] {
        { "intact", intact, true },
        { "all bits set", ~uint64 {}, false },
        { "the whole state", state.getSize(), false },
        { "one byte more than fits", lengthField - findBytes (state, "VC2!") - 8 + 1, false },
        { "sign bit only", uint64 { 1 } << 63, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto damaged = state;
        auto length = juce::ByteOrder::swapIfBigEndian (c.length);
        std::memcpy (static_cast<char*> (damaged.getData()) + lengthField, &length, sizeof (length));

        RawVst3Plugin target (module);
        ASSERT_TRUE (target.isValid());
        target.restoreState (damaged);

        EXPECT_NEAR (target.controller->getParamNormalized (frequencyId), 0.3, 1.0e-6);
        EXPECT_EQ (target.controller->getParamNormalized (bypassId), c.bypassRestored ? 1.0 : 0.0);
    }
}

TEST_F (HostRobustness, DamagedCountsInThePrivateDataNeitherHangNorExhaustMemory)
{
    // The private data is a binary tree (type, property count, properties, child count, children)
    // whose counts and sizes come from the project. Each case below replaces it with one of the
    // same length whose count or size says two billion; only a handful of bytes follow.
    const auto state = savedStateWith (module, { { frequencyId, 0.3 }, { bypassId, 1.0 } });
    const auto marker = std::string (static_cast<const char*> (state.getData()), state.getSize()).rfind ("JUCEPrivateData");
    ASSERT_EQ (marker + 15, state.getSize());
    const auto lengthField = marker - 8;
    const auto privateSize = static_cast<size_t> (juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (state.getData()) + lengthField));
    ASSERT_LT (privateSize, lengthField);

    const std::string twoBillion ("\x04\xff\xff\xff\x7f", 5); // a compressed int: 4 bytes, 2^31 - 1
    const std::string oneProperty ("P\0\x01\x01" "Bypass\0", 11);

    const std::pair<const char*, std::string> cases[] {
        { "properties", std::string ("P\0", 2) + twoBillion },
        { "children", std::string ("P\0\0", 3) + twoBillion },
        { "binary value", oneProperty + twoBillion + "\x08" },
        { "array value", oneProperty + std::string ("\x01\x06\x07", 3) + twoBillion },
    };

    for (const auto& [name, tree] : cases)
    {
        SCOPED_TRACE (name);
        ASSERT_LE (tree.size(), privateSize);
        auto damaged = state;
        auto* privateData = static_cast<char*> (damaged.getData()) + lengthField - privateSize;
        std::fill (privateData, privateData + privateSize, '\0');
        std::copy (tree.begin(), tree.end(), privateData);

        RawVst3Plugin target (module);
        ASSERT_TRUE (target.isValid());
        target.restoreState (damaged);

        EXPECT_NEAR (target.controller->getParamNormalized (frequencyId), 0.3, 1.0e-6);
        const auto bypass = target.controller->getParamNormalized (bypassId);
        EXPECT_TRUE (juce::exactlyEqual (bypass, 0.0) || juce::exactlyEqual (bypass, 1.0)) << bypass;
    }
}

TEST_F (HostRobustness, PrivateDataNestedAHundredThousandDeepDoesNotOverflowTheStack)
{
    // Trees within trees, and arrays within arrays in a property's value, half a megabyte of
    // them: a reader that follows them all recurses until the stack runs out.
    constexpr int depth = 100000;
    std::string nestedTrees, nestedArrays ("P\0\x01\x01" "Bypass\0", 11);

    for (int level = 0; level < depth; ++level)
    {
        nestedTrees += std::string ("P\0\0\x01\x01", 5); // no properties, one child
        nestedArrays += std::string ("\x01\x01\x07\x01\x01", 5); // an array of one value
    }

    const auto state = savedStateWith (module, { { frequencyId, 0.3 } });

    for (const auto& privateData : { nestedTrees, nestedArrays })
    {
        // The plug-in's part is empty; the trailer is the private data, its length and the marker.
        std::string damaged (8, '\0');
        damaged += privateData;
        const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<uint64> (privateData.size()));
        damaged.append (reinterpret_cast<const char*> (&length), sizeof (length));
        damaged += "JUCEPrivateData";

        RawVst3Plugin target (module);
        ASSERT_TRUE (target.isValid());
        target.restoreState (juce::MemoryBlock (damaged.data(), damaged.size()));

        // The instance is still whole: an intact state restores as before.
        ASSERT_TRUE (target.restoreState (state));
        EXPECT_NEAR (target.controller->getParamNormalized (frequencyId), 0.3, 1.0e-6);
    }
}

//==============================================================================
// Hostile samples, through the framework's own VST3 hosting

std::unique_ptr<juce::AudioPluginInstance> loadPrepared (int channels, float parallelAmount)
{
    juce::String error;
    auto instance = tessavore::host::loadPlugin (bundle, 48000.0, 512, error);

    if (instance == nullptr || ! tessavore::host::preparePlugin (*instance, channels, 48000.0, 512))
    {
        ADD_FAILURE() << error;
        return nullptr;
    }

    instance->getParameters()[2]->setValueNotifyingHost (parallelAmount / 100.0f);
    return instance;
}

/** Runs the programme through an instance for `blocks` blocks of 512, starting at sample 0. */
void prime (juce::AudioPluginInstance& instance, int channels, int blocks)
{
    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < blocks; ++block)
    {
        fillProgramme (buffer, block * 512);
        instance.processBlock (buffer, midi);
    }
}

TEST (HostedSamples, ANonFiniteSampleComesOutAsZeroAndAFreshEngineTakesOver)
{
    const float badValues[] { std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    constexpr int primingBlocks = 40;

    for (const auto channels : { 1, 2 })
    {
        for (const auto parallelAmount : { 0.0f, 100.0f })
        {
            for (const auto bad : badValues)
            {
                for (const auto position : { 0, 1, 300, 511 })
                {
                    SCOPED_TRACE (testing::Message() << channels << " channels, parallel " << parallelAmount << ", " << bad << " at " << position);
                    auto instance = loadPrepared (channels, parallelAmount);
                    ASSERT_NE (instance, nullptr);
                    prime (*instance, channels, primingBlocks);

                    juce::AudioBuffer<float> input (channels, 512);
                    fillProgramme (input, primingBlocks * 512);
                    input.setSample (0, position, bad);

                    auto output = input;
                    juce::MidiBuffer midi;
                    instance->processBlock (output, midi);

                    ASSERT_TRUE (isSafeOutput (output, 512));
                    EXPECT_EQ (output.getSample (0, position), 0.0f);

                    if (juce::exactlyEqual (parallelAmount, 0.0f))
                    {
                        for (int channel = 0; channel < channels; ++channel)
                        {
                            for (int i = 0; i < 512; ++i)
                            {
                                if (std::isfinite (input.getSample (channel, i)))
                                {
                                    ASSERT_NEAR (output.getSample (channel, i), softClipped (input.getSample (channel, i)), 1.0e-6) << i;
                                }
                            }
                        }
                    }

                    // From the bad sample on, the block sounds as it would through an instance
                    // prepared just then, with silence in place of the bad sample.
                    auto fresh = loadPrepared (channels, parallelAmount);
                    ASSERT_NE (fresh, nullptr);
                    const auto rest = 512 - position;
                    juce::AudioBuffer<float> tail (channels, rest);

                    for (int channel = 0; channel < channels; ++channel)
                        tail.copyFrom (channel, 0, input, channel, position, rest);

                    tail.setSample (0, 0, 0.0f);
                    fresh->processBlock (tail, midi);

                    for (int channel = 0; channel < channels; ++channel)
                        for (int i = 0; i < rest; ++i)
                            ASSERT_NEAR (output.getSample (channel, position + i), tail.getSample (channel, i), 1.0e-6) << "channel " << channel << " sample " << position + i;
                }
            }
        }
    }
}

TEST (HostedSamples, FullScaleFloatSquareWavesStayFiniteAndBounded)
{
    constexpr auto huge = 3.4e38f;

    for (const auto channels : { 1, 2 })
    {
        for (const auto parallelAmount : { 0.0f, 35.0f, 100.0f })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, parallel " << parallelAmount);
            auto instance = loadPrepared (channels, parallelAmount);
            ASSERT_NE (instance, nullptr);
            instance->getParameters()[3]->setValueNotifyingHost (juce::exactlyEqual (parallelAmount, 100.0f) ? 1.0f : 0.0f);

            juce::AudioBuffer<float> buffer (channels, 512);
            juce::MidiBuffer midi;

            for (int block = 0; block < 20; ++block)
            {
                for (int channel = 0; channel < channels; ++channel)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (channel, i, ((block * 512 + i) / 40) % 2 == 0 ? huge : -huge);

                instance->processBlock (buffer, midi);
                ASSERT_TRUE (isSafeOutput (buffer, 512)) << "block " << block;

                if (juce::exactlyEqual (parallelAmount, 0.0f))
                {
                    for (int channel = 0; channel < channels; ++channel)
                        for (int i = 0; i < 512; ++i)
                            ASSERT_NEAR (std::abs (buffer.getSample (channel, i)), softClipped (huge), 1.0e-6);
                }
            }

            // Ordinary programme afterwards is processed as ordinary programme again.
            for (int block = 0; block < 20; ++block)
            {
                fillProgramme (buffer, block * 512);
                instance->processBlock (buffer, midi);
                ASSERT_TRUE (isSafeOutput (buffer, 512));
            }

            if (parallelAmount > 0.0f)
            {
                EXPECT_GT (buffer.getMagnitude (0, 512), softClipped (0.75) * 0.9);
            }
        }
    }
}

//==============================================================================
// Hosts that break the rules, through the raw interfaces

/** Saves the plug-in's state and reads its parameters back through a second instance. */
std::array<double, 4> valuesAfterSaving (const RawVst3Module& module, RawVst3Plugin& plugin)
{
    RawVst3Plugin reader (module);
    reader.restoreState (plugin.saveState());
    return normalisedValues (reader);
}

TEST_F (HostRobustness, NaNParameterValuesAreIgnored)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    for (const auto throughProcess : { true, false })
    {
        for (const auto id : parameterIds)
        {
            SCOPED_TRACE (testing::Message() << (throughProcess ? "process() changes" : "setParamNormalized") << ", parameter " << id);
            RawVst3Plugin plugin (module);
            ASSERT_TRUE (plugin.isValid());
            RawVst3Processing processing (plugin, 2);
            ASSERT_EQ (processing.start (48000.0, 512), kResultTrue);

            juce::AudioBuffer<float> buffer (2, 512);
            fillProgramme (buffer, 0);
            processing.processInPlace (buffer);
            const auto before = valuesAfterSaving (module, plugin);
            const auto controllerBefore = plugin.controller->getParamNormalized (id);

            ParameterChangeList changes;

            if (throughProcess)
                changes.add (id, 100, nan);
            else
                plugin.controller->setParamNormalized (id, nan);

            for (int block = 1; block < 20; ++block)
            {
                fillProgramme (buffer, block * 512);
                processing.processInPlace (buffer, block == 1 ? &changes : nullptr);
                ASSERT_TRUE (isSafeOutput (buffer, 512)) << "block " << block;
            }

            EXPECT_EQ (valuesAfterSaving (module, plugin), before);
            EXPECT_EQ (plugin.controller->getParamNormalized (id), controllerBefore);
        }
    }
}

TEST_F (HostRobustness, ABlockLargerThanAnnouncedSoundsAsTheHostsOwnPiecesWould)
{
    constexpr int announced = 256;

    for (const auto blockSize : { 257, 1000, 4096 })
    {
        SCOPED_TRACE (blockSize);
        RawVst3Plugin oversized (module), reference (module);
        ASSERT_TRUE (oversized.isValid() && reference.isValid());
        RawVst3Processing oversizedProcessing (oversized, 2), referenceProcessing (reference, 2);
        ASSERT_EQ (oversizedProcessing.start (48000.0, announced), kResultTrue);
        ASSERT_EQ (referenceProcessing.start (48000.0, announced), kResultTrue);

        juce::AudioBuffer<float> block (2, blockSize), pieces (2, blockSize);

        for (int round = 0; round < 4; ++round)
        {
            fillProgramme (block, round * blockSize);
            pieces.makeCopyOf (block);
            ASSERT_EQ (oversizedProcessing.processInPlace (block), kResultTrue);

            for (int start = 0; start < blockSize; start += announced)
            {
                const auto length = std::min (announced, blockSize - start);
                float* channels[] { pieces.getWritePointer (0, start), pieces.getWritePointer (1, start) };
                ASSERT_EQ (referenceProcessing.process (channels, channels, length), kResultTrue);
            }

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (block.getSample (channel, i), pieces.getSample (channel, i)) << "round " << round << " sample " << i;
        }
    }
}

TEST_F (HostRobustness, ASampleRateThatIsNotFiniteAndPositiveIsRefused)
{
    const double rates[] { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };

    for (const auto rate : rates)
    {
        SCOPED_TRACE (rate);
        RawVst3Plugin plugin (module);
        ASSERT_TRUE (plugin.isValid());
        RawVst3Processing processing (plugin, 2);
        EXPECT_NE (processing.start (rate, 512), kResultTrue);

        // A host that carries on regardless still gets safe audio.
        juce::AudioBuffer<float> buffer (2, 512);

        for (int block = 0; block < 10; ++block)
        {
            fillProgramme (buffer, block * 512);
            processing.processInPlace (buffer);
            ASSERT_TRUE (isSafeOutput (buffer, 512));
        }
    }
}

TEST_F (HostRobustness, UnusualButLegalProcessCallsAreServed)
{
    juce::AudioBuffer<float> input (2, 512), separate (2, 512), inPlace (2, 512);
    fillProgramme (input, 0);

    // Separate input and output buffers and in-place processing give the same sound.
    {
        RawVst3Plugin a (module), b (module);
        RawVst3Processing pa (a, 2), pb (b, 2);
        ASSERT_EQ (pa.start (48000.0, 512), kResultTrue);
        ASSERT_EQ (pb.start (48000.0, 512), kResultTrue);

        inPlace.makeCopyOf (input);
        ASSERT_EQ (pa.process (input.getArrayOfWritePointers(), separate.getArrayOfWritePointers(), 512), kResultTrue);
        ASSERT_EQ (pb.processInPlace (inPlace), kResultTrue);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (separate.getSample (channel, i), inPlace.getSample (channel, i)) << "channel " << channel << " sample " << i;
    }

    RawVst3Plugin plugin (module);
    ASSERT_TRUE (plugin.isValid());

    // process() before the host activates anything.
    {
        juce::AudioBuffer<float> buffer (2, 64);
        fillProgramme (buffer, 0);
        RawVst3Processing unstarted (plugin, 2);
        unstarted.processInPlace (buffer);
        EXPECT_TRUE (isSafeOutput (buffer, 64));
    }

    RawVst3Processing processing (plugin, 2);
    ASSERT_EQ (processing.start (48000.0, 512), kResultTrue);

    // A parameter flush: no samples and no buffers.
    ParameterChangeList changes;
    changes.add (parallelAmountId, 0, 0.0);
    Vst::ProcessData flush;
    flush.numSamples = 0;
    flush.numInputs = 0;
    flush.numOutputs = 0;
    flush.symbolicSampleSize = Vst::kSample32;
    flush.inputParameterChanges = &changes;
    EXPECT_EQ (plugin.audioProcessor->process (flush), kResultTrue);

    // Null channel pointers in place of buffers.
    float* nullChannels[] { nullptr, nullptr };
    processing.process (nullChannels, nullChannels, 512);
    processing.process (nullChannels, separate.getArrayOfWritePointers(), 512);
    EXPECT_TRUE (isSafeOutput (separate, 512));

    // The flushed value arrived: at Parallel Amount 0 the output is the soft-clipped input.
    juce::AudioBuffer<float> buffer (2, 512);
    fillProgramme (buffer, 0);
    processing.processInPlace (buffer);

    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), softClipped (input.getSample (0, i)), 1.0e-6);
}
} // namespace

TEST_F (HostRobustness, EveryWayOfSharingBufferMemorySoundsAsSeparateBuffersDo)
{
    // A host may process in place, or hand over channels that share memory in stranger ways.
    // Each output channel must come out as with separate buffers, sample for sample, with the
    // frequency and Q automated in every block.
    constexpr int blockSize = 64, numBlocks = 150, stride = 256;
    constexpr int inL = 0, inR = stride, outL = 2 * stride, outR = 3 * stride; // places in one arena

    struct Case
    {
        const char* sharing;
        int inputs[2], outputs[2];
    };

    const Case cases[] {
        { "in place", { inL, inR }, { inL, inR } },
        { "the outputs crossed over the inputs", { inL, inR }, { inR, inL } },
        { "the left output over the right input", { inL, inR }, { inR, outR } },
        { "one input buffer for both sides", { inL, inL }, { outL, outR } },
        { "each output a few samples into its input", { inL, inR }, { inL + 16, inR + 16 } },
    };

    ParameterChangeList changes[2];
    changes[0].add (frequencyId, 0, 0.45);
    changes[0].add (qId, 0, 0.3);
    changes[1].add (frequencyId, 0, 0.6);
    changes[1].add (qId, 0, 0.55);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sharing);
        RawVst3Plugin plugin (module), reference (module);
        ASSERT_TRUE (plugin.isValid() && reference.isValid());
        RawVst3Processing processing (plugin, 2), referenceProcessing (reference, 2);
        ASSERT_EQ (processing.start (48000.0, blockSize), kResultTrue);
        ASSERT_EQ (referenceProcessing.start (48000.0, blockSize), kResultTrue);

        std::vector<float> arena (4 * stride);
        juce::AudioBuffer<float> referenceInput (2, blockSize), referenceOutput (2, blockSize);

        for (int block = 0; block < numBlocks; ++block)
        {
            // Unwritten output shows as NaN; a later input channel overwrites an earlier one that
            // shares its memory, and the reference gets whatever each channel then holds.
            std::fill (arena.begin(), arena.end(), std::numeric_limits<float>::quiet_NaN());

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    arena[(size_t) (c.inputs[channel] + i)] = programme (channel, block * blockSize + i);

            for (int channel = 0; channel < 2; ++channel)
                referenceInput.copyFrom (channel, 0, arena.data() + c.inputs[channel], blockSize);

            float* inputs[] { arena.data() + c.inputs[0], arena.data() + c.inputs[1] };
            float* outputs[] { arena.data() + c.outputs[0], arena.data() + c.outputs[1] };
            auto& blockChanges = changes[block % 2];
            ASSERT_EQ (processing.process (inputs, outputs, blockSize, &blockChanges), kResultTrue);
            ASSERT_EQ (referenceProcessing.process (referenceInput.getArrayOfWritePointers(), referenceOutput.getArrayOfWritePointers(), blockSize, &blockChanges),
                       kResultTrue);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (outputs[channel][i], referenceOutput.getSample (channel, i)) << "block " << block << " channel " << channel << " sample " << i;
        }
    }
}

//==============================================================================
// A host that exits while its audio thread still processes: Ardour 7's Lua session tool ends a
// script with exit(), which runs every library's static destructors while the engine thread goes
// on calling process(). Nothing the plug-in uses on that road may be destroyed by them.

/** Processes stereo blocks in a loop on a thread of its own until the process ends; returns
    only once the first block has been processed. Everything it uses is deliberately leaked, as
    a host leaks it when it exits without stopping its engine. */
void processUntilTheProcessEnds (const juce::File& bundleFile)
{
    struct Engine
    {
        RawVst3Module module;
        RawVst3Plugin plugin { module };
        RawVst3Processing processing { plugin, 2 };
        juce::AudioBuffer<float> buffer { 2, 64 };
        std::atomic<bool> started { false };

        explicit Engine (const juce::File& file) : module (file) {}
    };

    auto* engine = std::make_unique<Engine> (bundleFile).release();

    if (! engine->plugin.isValid() || engine->processing.start (48000.0, 64) != kResultTrue)
        std::_Exit (3);

    std::thread ([engine] {
        for (juce::int64 block = 0;; ++block)
        {
            fillProgramme (engine->buffer, block * 64);
            engine->processing.processInPlace (engine->buffer);
            engine->started = true;
        }
    }).detach();

    while (! engine->started)
        std::this_thread::yield();
}

TEST (HostExit, ExitingWhileTheAudioThreadProcessesEndsCleanly)
{
    // Each run is a process of its own; the window in which the process thread meets the
    // library's destroyed statics is short, so several runs are made.
    for (int run = 0; run < 10; ++run)
    {
        EXPECT_EXIT (
            {
                processUntilTheProcessEnds (bundle);
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
                std::exit (0);
            },
            ::testing::ExitedWithCode (0),
            "")
            << "run " << run;
    }
}
