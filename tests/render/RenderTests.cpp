// End-to-end tests of tessavore-render: every case runs the real binary on files written here.

#include "RenderHarness.h"
#include "StateBlob.h"

#include <limits>

namespace
{
using namespace rendertest;

// Fixtures are written into a scratch folder, the renderer is run there with a list of arguments,
// and the outcome is judged by its exit code, its printed text and the files it leaves. Expected
// samples and meter values are computed here from formulas, not compared with stored recordings.
// Successful renders are spelled out test by test, while refusals are table rows for runBadCases:
// a name, a function that prepares the folder, the arguments, the exit code and text fragments.
// Tests share helper functions but no files or state, so they can run in any order.
juce::String parametersXml (const juce::String& frequencyValue)
{
    // The frequency goes in as text, so a caller can also build documents whose value is no number
    // ("abc") or lies outside the range ("50000"). The other three values are fixed and valid,
    // which leaves the frequency as the one thing that can be refused.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters><PARAM id=\"frequency\" value=\"" + frequencyValue
           + "\"/><PARAM id=\"parallelAmount\" value=\"35.0\"/><PARAM id=\"q\" value=\"1.2\"/><PARAM id=\"saturation\" value=\"0.0\"/></Parameters>";
}

//==============================================================================
struct FormatCase
{
    const char* name;
    FileType type;
    // The extension is reused for the output's name, so it also decides the output format: in.aif
    // gives out.aif.
    const char* fileName;
    int numChannels;
    double sampleRate;
    // 32 means float samples here, since that is how the WAV writer stores 32 bits.
    int inputBits;
    // Appended after the two paths. An empty list renders with the defaults.
    juce::StringArray extraArguments;
    // Equal to inputBits unless extraArguments holds --bit-depth, in which case it is the depth
    // asked for there.
    int expectedOutputBits;
};

// The comparison with zero is exact, so dither, noise or a leftover offset would fail it, even
// with the parameters at the ends of their ranges. Those ends (20 and 20000 Hz, Q 0.2 and 12, 0
// and 100 %) are thereby also shown to be accepted; the values just outside them are refused in
// ParameterValuesOutOfRangeAreRefusedNotClamped.
TEST (RenderFormats, SilenceStaysSilentAndKeepsTheFileLayout)
{
    // Lengths that are not a multiple of the block size leave a short last block.
    const FormatCase cases[] {
        { "wav mono 16-bit", FileType::wav, "in.wav", 1, 44100.0, 16, {}, 16 },
        { "aiff stereo 24-bit 96k", FileType::aiff, "in.aif", 2, 96000.0, 24, { "--block", "100" }, 24 },
        { "wav stereo 32f 22.05k, extreme settings", FileType::wav, "in.wav", 2, 22050.0, 32, { "--frequency", "20000", "--q", "12", "--parallel", "100", "--saturation", "100" }, 32 },
        { "wav mono, lowest settings, 16-bit out", FileType::wav, "in.wav", 1, 48000.0, 24, { "--frequency", "20", "--q", "0.2", "--parallel", "0", "--saturation", "0", "--bit-depth", "16" }, 16 },
        { "aiff mono 16-bit, 24-bit out, block 1", FileType::aiff, "in.aiff", 1, 8000.0, 16, { "--block", "1", "--bit-depth", "24" }, 24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ScratchFolder folder;
        // 10007 samples make 100 blocks of 100 and a last one of 7 with --block 100, or 19 blocks
        // of 512 and a last one of 279. A renderer that dropped or padded the last block would
        // fail the length check below.
        juce::AudioBuffer<float> silence (c.numChannels, 10007);
        silence.clear();
        writeAudio (folder / c.fileName, c.type, silence, c.sampleRate, c.inputBits);

        // The output takes the input's extension so that both files can be compared by format
        // name.
        const auto outputName = juce::String ("out") + (folder / c.fileName).getFileExtension();
        auto arguments = juce::StringArray { c.fileName, outputName };
        arguments.addArray (c.extraArguments);
        const auto result = runRender (arguments, folder.get());

        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.err.isEmpty()) << "nothing on stderr off a terminal, got: " << result.err;
        EXPECT_TRUE (result.out.contains ("output")) << result.out;

        const auto input = readAudio (folder / c.fileName);
        const auto output = readAudio (folder / outputName);
        EXPECT_EQ (output.formatName, input.formatName);
        EXPECT_EQ (output.sampleRate, c.sampleRate);
        EXPECT_EQ (output.bitsPerSample, c.expectedOutputBits);
        // The layout checks are fatal because the loop below indexes the output by the input's
        // channel count.
        ASSERT_EQ (output.audio.getNumChannels(), c.numChannels);
        ASSERT_EQ (output.audio.getNumSamples(), silence.getNumSamples());

        // A default Range runs from 0 to 0, so equality needs both the lowest and the highest
        // sample of the channel to be exactly zero.
        for (int channel = 0; channel < c.numChannels; ++channel)
            EXPECT_EQ (output.audio.findMinMax (channel, 0, output.audio.getNumSamples()), juce::Range<float>()) << "channel " << channel;

        EXPECT_EQ (folder.listing(), juce::StringArray (juce::String (c.fileName), outputName)) << "no temporary files stay behind";
    }
}

/** A float output of --parallel 0: each sample is tanh(0.95 x) / 0.95 of its input sample x. */
void expectSoftClippedCopy (const juce::AudioBuffer<float>& input, const AudioFile& output)
{
    // A fixed-point file could not meet the tolerance of a few float ulps, so anything but float
    // is a mistake of the caller. These fatal checks leave only this helper: the calling test goes
    // on after it.
    ASSERT_TRUE (output.isFloat);
    ASSERT_EQ (output.audio.getNumChannels(), input.getNumChannels());
    ASSERT_EQ (output.audio.getNumSamples(), input.getNumSamples());

    // Three float roundings (product, tanh, quotient) of a few ulps each.
    constexpr double relativeTolerance = 4.0 * std::numeric_limits<float>::epsilon();
    // Counts all mismatches, while the loop prints the first five only, so a wrong render does not
    // flood the log with thousands of lines.
    int mismatches = 0;

    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // The expected value is worked out in double, so its own rounding is negligible beside
            // the float error that the tolerance allows.
            const auto x = static_cast<double> (input.getSample (channel, i));
            const auto expected = std::tanh (0.95 * x) / 0.95;
            const auto actual = static_cast<double> (output.audio.getSample (channel, i));

            // The relative part shrinks with the sample: at an expected 0.5 it is about 2.4e-7.
            // Near zero it would vanish, and the fixed 1e-12 takes over. The counter stands behind
            // the && on purpose: it goes up only when the tolerance was exceeded.
            if (std::abs (actual - expected) > relativeTolerance * std::abs (expected) + 1.0e-12 && ++mismatches <= 5)
                ADD_FAILURE() << "channel " << channel << " sample " << i << ": input " << x << " gave " << actual << ", expected " << expected;
        }

    EXPECT_EQ (mismatches, 0);
}

// Full saturation and a narrow band make the band path differ strongly from the input, so even a
// small leak of it into the output would exceed the tolerance.
TEST (RenderFormats, ParallelZeroLeavesOnlyTheSoftClippedInput)
{
    // With nothing of the band mixed in, each output sample is tanh(0.95 x) / 0.95 of its
    // input, whatever the band and the saturator do meanwhile.
    for (const auto numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        const ScratchFolder folder;
        const auto input = makeBusySignal (numChannels, 20000, 48000.0);
        // Written as 32-bit float, so the file holds exactly the samples in memory and the output
        // can be compared with them directly. The render keeps that depth, as no --bit-depth is
        // given.
        writeAudio (folder / "in.wav", FileType::wav, input, 48000.0, 32);

        const auto result = runRender ({ "in.wav", "out.wav", "--parallel", "0", "--saturation", "100", "--q", "8" }, folder.get());
        ASSERT_EQ (result.exitCode, 0) << result.err;

        expectSoftClippedCopy (input, readAudio (folder / "out.wav"));
    }
}

TEST (RenderFormats, BitDepthOverrideAndFormatLimits)
{
    const ScratchFolder folder;
    writeAudio (folder / "in.wav", FileType::wav, makeBusySignal (2, 4800, 48000.0), 48000.0, 16);

    // From 16-bit input to float output: the option must win over the depth of the input file.
    const auto toFloat = runRender ({ "in.wav", "float.wav", "--bit-depth", "32f" }, folder.get());
    ASSERT_EQ (toFloat.exitCode, 0) << toFloat.err;
    const auto floatOutput = readAudio (folder / "float.wav");
    EXPECT_TRUE (floatOutput.isFloat);
    EXPECT_EQ (floatOutput.bitsPerSample, 32);

    // The soft clipper lets samples out up to 1.0526; a fixed-point file clips those above 1, and
    // the summary says how many. With --parallel 0 that is every input sample x with
    // tanh(0.95 x) / 0.95 > 1.
    auto loud = makeBusySignal (2, 4800, 48000.0);
    // The doubled level is needed because the clipper passes 1 only for inputs beyond atanh(0.95)
    // / 0.95, about 1.93. An input of 1.5 comes out at 0.94 and is not counted, one of 2.0 at
    // 1.007 and is.
    loud.applyGain (2.0f);
    writeAudio (folder / "loud.wav", FileType::wav, loud, 48000.0, 32);
    int expectedClipped = 0;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < loud.getNumSamples(); ++i)
            if (std::abs (std::tanh (0.95 * loud.getSample (channel, i)) / 0.95) > 1.0)
                ++expectedClipped;

    // Without a clipped sample the test would prove nothing about the count, so the fixture itself
    // is checked first.
    ASSERT_GT (expectedClipped, 0);
    const auto to16 = runRender ({ "loud.wav", "fixed.wav", "--bit-depth", "16", "--parallel", "0" }, folder.get());
    ASSERT_EQ (to16.exitCode, 0) << to16.err;
    EXPECT_EQ (readAudio (folder / "fixed.wav").bitsPerSample, 16);
    EXPECT_TRUE (to16.out.contains (juce::String (expectedClipped) + " output samples exceeded full scale")) << to16.out;
}

//==============================================================================
/** The nine meter columns plus time, one row per block. */
struct MeterRow
{
    // The order is that of the CSV columns, because parseMeters fills the members by position.
    // Moving one here without moving its column would put values under the wrong name with no
    // error from the compiler. The time is in seconds, the rest in dB.
    double time, detector, envelope, average, threshold, target, gainReduction, makeup, wetGain, drive;
};

// A missing or empty file gives no rows and leaves the header as it was, so the caller must check
// the number of rows before it uses them. A line with the wrong number of fields is reported and
// left out, which then also shows in the row count.
std::vector<MeterRow> parseMeters (const juce::File& csv, juce::String& header)
{
    juce::StringArray lines;
    lines.addLines (csv.loadFileAsString());
    // A blank line, such as one after the last line break, must count neither as the header nor as
    // a row.
    lines.removeEmptyStrings();
    std::vector<MeterRow> rows;

    if (lines.isEmpty())
        return rows;

    header = lines[0];

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], ",", "");
        EXPECT_EQ (fields.size(), 10) << lines[i];

        if (fields.size() != 10)
            continue;

        std::array<double, 10> values {};

        for (int f = 0; f < 10; ++f)
        {
            // Exponents, "nan" and "inf" are refused here: 0.00001 must not be printed as 1e-05.
            // The conversion below would not report such text by itself.
            EXPECT_TRUE (fields[f].containsOnly ("-0123456789.")) << "not a plain number: " << fields[f];
            values[(size_t) f] = fields[f].getDoubleValue();
        }

        rows.push_back ({ values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], values[8], values[9] });
    }

    return rows;
}

/** How far a float one-pole state x <- x c + (1 - c) y can rest from a constant y: the step
    (1 - c)(y - x) vanishes once it is under the rounding of the state near x. One ulp (half
    for the sum plus half for the product x c) bounds it. */
double restingGap (double stateMagnitude, double timeMs, double sampleRate)
{
    // Computed in float like the state it describes, because the gap comes from float rounding.
    // For a state of 21.4 dB with 110 ms at 48 kHz, 1 - c is about 1 / 5280 and one ulp is 1.9e-6,
    // so the state can rest about 0.01 dB away from its input. The gap grows with the time
    // constant.
    const auto samplesPerMs = static_cast<float> (sampleRate) * 0.001f;
    const auto oneMinusC = 1.0f - std::exp (-1.0f / (static_cast<float> (timeMs) * samplesPerMs));
    const auto x = static_cast<float> (stateMagnitude);
    // The distance to the next float away from zero. The state must be given as a positive
    // magnitude, hence the std::abs at the callers; a negative one would give a negative gap.
    const auto ulp = std::nextafter (x, 2.0f * x) - x;
    return static_cast<double> (ulp) / static_cast<double> (oneMinusC);
}

/** The gain computer, written from its definition: ratio from the overshoot, 6 dB soft knee. */
double targetGainReduction (double overshoot)
{
    // The ratio climbs from 2.5 at 18 dB below the threshold to 6 at 12 dB above it and is held at
    // those ends. At 8 dB overshoot it is 2.5 + 3.5 * 26 / 30 = 5.533, which makes the slope
    // 0.8193 and the reduction 6.554 dB.
    const auto ratio = 2.5 + 3.5 * juce::jlimit (0.0, 1.0, (overshoot + 18.0) / 30.0);
    const auto slope = 1.0 - 1.0 / ratio;

    if (overshoot <= -3.0)
        return 0.0;

    // Inside the knee the square takes over and joins both neighbours without a step: it is 0 at
    // -3 dB, and at 3 dB it is slope * 36 / 12 = slope * 3, the same as the straight line. At 0 dB
    // overshoot the ratio is 4.6 and the reduction 0.587 dB.
    if (overshoot < 3.0)
        return slope * (overshoot + 3.0) * (overshoot + 3.0) / 12.0;

    return overshoot * slope;
}

// The steady rows are checked in two ways. Neighbouring columns are compared with each other under
// tight tolerances, which shows the stage that is off. The gain reduction, makeup and wet gain are
// then compared with their closed-form values under wider ones, because the resting gaps of the
// earlier stages add up on the way.
TEST (RenderMeters, SteadySineCosinePairSettlesOnTheClosedFormState)
{
    // Sine left and cosine right at the band centre: the band outputs are Q A sin and Q A cos,
    // so the detector's per-sample RMS sqrt((bL^2 + bR^2) / 2) = Q A / sqrt 2 is constant.
    constexpr double sampleRate = 48000.0;
    // Low enough to put the level at 20 log10 (1.2 * 0.1 / sqrt 2) = -21.43 dB.
    constexpr double amplitude = 0.1;
    constexpr int blockSize = 512;
    // The run below passes no --q, --frequency or --block, so this value, the 1200 Hz of the
    // fixture and the block size of 512 have to equal the renderer's defaults. Whoever changes a
    // default must change it here too.
    constexpr double q = 1.2;
    // The slowest state has a time constant of 1200 ms, so after 10 s it has had more than eight
    // of them to settle. The remaining half second supplies the rows that are checked.
    const auto numSamples = static_cast<int> (10.5 * sampleRate);

    const ScratchFolder folder;
    writeAudio (folder / "pair.wav", FileType::wav, makeSineCosinePair (numSamples, sampleRate, 1200.0, amplitude), sampleRate, 32);

    const auto result = runRender ({ "pair.wav", "out.wav", "--meters", "meters.csv" }, folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (folder.listing(), juce::StringArray ({ "meters.csv", "out.wav", "pair.wav" }));

    juce::String header;
    const auto rows = parseMeters (folder / "meters.csv", header);
    EXPECT_EQ (header, "time_s,detector_db,envelope_db,average_db,threshold_db,target_gain_reduction_db,gain_reduction_db,makeup_db,wet_gain_db,saturation_drive_db");

    // One row per block, stamped with the time at the block's end; the last block is short.
    const auto expectedRows = (numSamples + blockSize - 1) / blockSize;
    // Rounded up for the short block: 504000 samples are 984 blocks of 512 and one of 192, so 985
    // rows. The check is fatal because front() and back() below need at least one row.
    ASSERT_EQ (static_cast<int> (rows.size()), expectedRows);
    EXPECT_NEAR (rows.front().time, blockSize / sampleRate, 1.0e-6);
    EXPECT_NEAR (rows.back().time, numSamples / sampleRate, 1.0e-6);

    const auto level = 20.0 * std::log10 (q * amplitude / std::sqrt (2.0));

    // Where each one-pole state may come to rest, given float rounding (see restingGap).
    const auto envelopeGap = restingGap (std::abs (level), 110.0, sampleRate);
    // The largest of the gaps, about 0.11 dB, because 1200 ms is the longest time constant. The
    // threshold adds about 0.03 dB and the envelope 0.01 dB.
    const auto averageGap = restingGap (std::abs (level), 1200.0, sampleRate);
    const auto thresholdGap = restingGap (std::abs (level - 8.0), 350.0, sampleRate);
    // The magnitudes 6.554 here and 5.571 below are the settled values, entered by hand; the two
    // ASSERT_NEAR further down tie them to the formula.
    const auto gainReductionGap = restingGap (6.554, 75.0, sampleRate);
    const auto makeupGap = restingGap (5.571, 250.0, sampleRate);

    // The overshoot can be off 8 dB by the resting gaps of envelope, average and threshold; the
    // target moves with it at d(target)/do = slope + o ratio'/ratio^2 = 0.8193 + 0.0305 at o = 8.
    const auto overshootError = envelopeGap + averageGap + thresholdGap;
    // 0.85 is the sum of the two terms above, 0.8193 + 0.0305, rounded. With an overshoot error of
    // about 0.15 dB this allows about 0.13 dB for the gain reduction.
    const auto gainReductionError = 0.85 * overshootError + gainReductionGap;
    // This 0.85 is another quantity: the makeup's share of the gain reduction. The bound comes to
    // about 0.12 dB.
    const auto makeupError = 0.85 * gainReductionError + makeupGap;
    // Room for the digits lost in printing, needed where two columns of the same row are compared.
    constexpr double csvRounding = 1.0e-4;

    // Exact steady state at 8 dB overshoot: ratio 5.5333, target 8 (1 - 1 / 5.5333).
    const auto exactGainReduction = targetGainReduction (8.0);
    const auto exactMakeup = 0.85 * exactGainReduction;
    // If the gain computer above is changed, these stop the test before the hand-entered
    // magnitudes give wrong resting gaps.
    ASSERT_NEAR (exactGainReduction, 6.554, 0.001);
    ASSERT_NEAR (exactMakeup, 5.571, 0.001);

    int steadyRows = 0;

    for (const auto& row : rows)
    {
        // Earlier rows still carry the settling of the slow states, for which the closed form does
        // not hold.
        if (row.time < 10.0)
            continue;

        ++steadyRows;
        SCOPED_TRACE ("t = " + std::to_string (row.time));
        EXPECT_NEAR (row.detector, level, 0.01);
        EXPECT_NEAR (row.envelope, level, envelopeGap + 0.01);
        // Compared with the envelope of the same row, not with the exact level, so the envelope's
        // own resting gap does not have to be allowed for again.
        EXPECT_NEAR (row.average, row.envelope, averageGap + csvRounding);
        EXPECT_NEAR (row.threshold, row.average - 8.0, thresholdGap + csvRounding);

        // The gain computer on the published envelope and threshold, and what follows from it.
        EXPECT_NEAR (row.target, targetGainReduction (row.envelope - row.threshold), 0.002);
        EXPECT_NEAR (row.gainReduction, row.target, gainReductionGap + csvRounding);
        EXPECT_NEAR (row.makeup, 0.85 * row.gainReduction, makeupGap + csvRounding);
        EXPECT_NEAR (row.wetGain, row.makeup - row.gainReduction, 0.001);
        // Exact on purpose: a printed zero reads back as exactly 0, so any drive large enough to
        // be printed fails.
        EXPECT_EQ (row.drive, 0.0);

        // From here on against the closed form, with the accumulated bounds. The wet gain should
        // come to 5.571 - 6.554 = -0.983 dB, and as the difference of two columns it gets the sum
        // of both bounds.
        EXPECT_NEAR (row.gainReduction, exactGainReduction, gainReductionError);
        EXPECT_NEAR (row.makeup, exactMakeup, makeupError);
        EXPECT_NEAR (row.wetGain, exactMakeup - exactGainReduction, gainReductionError + makeupError);
    }

    // Keeps the loop from passing on no rows at all: the last half second holds 48 of them at 512
    // samples each.
    EXPECT_GT (steadyRows, 40);

    // The summary reports the last block's readouts.
    EXPECT_TRUE (result.out.contains ("detector " + juce::String (rows.back().detector, 2))) << result.out;
}

//==============================================================================
TEST (RenderState, SavedStateReproducesTheRenderBitForBit)
{
    // One input is rendered with options that are saved, then from the saved file alone, then with
    // the defaults. The first two must agree byte for byte, and the third must differ, since equal
    // files would prove nothing if the settings had no effect.
    const ScratchFolder folder;
    writeAudio (folder / "in.wav", FileType::wav, makeBusySignal (2, 24000, 48000.0), 48000.0, 24);

    const auto tuned = runRender ({ "in.wav", "tuned.wav", "--frequency", "300", "--q", "3.3", "--parallel", "80", "--saturation", "40", "--save-state", "tuned.vc2" }, folder.get());
    ASSERT_EQ (tuned.exitCode, 0) << tuned.err;

    const auto restored = runRender ({ "in.wav", "restored.wav", "--state", "tuned.vc2" }, folder.get());
    ASSERT_EQ (restored.exitCode, 0) << restored.err;

    const auto defaults = runRender ({ "in.wav", "defaults.wav" }, folder.get());
    ASSERT_EQ (defaults.exitCode, 0) << defaults.err;

    juce::MemoryBlock tunedBytes, restoredBytes, defaultBytes;
    ASSERT_TRUE ((folder / "tuned.wav").loadFileAsData (tunedBytes));
    ASSERT_TRUE ((folder / "restored.wav").loadFileAsData (restoredBytes));
    ASSERT_TRUE ((folder / "defaults.wav").loadFileAsData (defaultBytes));
    EXPECT_TRUE (tunedBytes == restoredBytes) << "the state restores the very same render";
    EXPECT_FALSE (tunedBytes == defaultBytes) << "the settings must have made a difference";

    // The file is the plug-in's blob: "VC2!", the text length, the XML text and a zero byte.
    juce::MemoryBlock blob;
    ASSERT_TRUE ((folder / "tuned.vc2").loadFileAsData (blob));
    // Four bytes of tag, four of length and the final zero make 9. The size is unsigned, so a
    // shorter blob would wrap round in the subtractions below.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()), 4), "VC2!");
    // The length counts the XML text only, neither the 8 bytes before it nor the zero byte after
    // it.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.begin() + 4), blob.getSize() - 9);
    EXPECT_EQ (blob[blob.getSize() - 1], 0);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (blob.begin() + 8, static_cast<int> (blob.getSize() - 9)));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    std::map<juce::String, double> values;

    // Collected by id, so the order of the elements does not matter. An id that is absent reads as
    // 0 from the map and then fails its check, as none of the expected values is near 0.
    for (const auto* child : xml->getChildIterator())
        values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");

    EXPECT_NEAR (values["frequency"], 300.0, 0.001);
    EXPECT_NEAR (values["q"], 3.3, 1.0e-6);
    EXPECT_NEAR (values["parallelAmount"], 80.0, 1.0e-6);
    EXPECT_NEAR (values["saturation"], 40.0, 1.0e-6);

    // Options apply on top of a loaded state.
    const auto overridden = runRender ({ "in.wav", "overridden.wav", "--state", "tuned.vc2", "--saturation", "0", "--save-state", "overridden.vc2" }, folder.get());
    ASSERT_EQ (overridden.exitCode, 0) << overridden.err;
    // Only the saturation is given again, so the other three values must still be those of the
    // loaded state, not the defaults.
    EXPECT_TRUE (overridden.out.contains ("Frequency 300 Hz, Q 3.3, Parallel Amount 80 %, Saturation 0 %")) << overridden.out;

    EXPECT_EQ (folder.listing(), juce::StringArray ({ "defaults.wav", "in.wav", "overridden.vc2", "overridden.wav", "restored.wav", "tuned.vc2", "tuned.wav" }));
}

// Both old files hold plain text, so each check can pass only on new contents. The one --overwrite
// has to cover the meters file as well as the audio, and the listing shows that nothing else stays
// in the folder.
TEST (RenderOutputs, OverwriteReplacesAnExistingOutputAtomically)
{
    const ScratchFolder folder;
    writeAudio (folder / "in.wav", FileType::wav, makeBusySignal (1, 4800, 48000.0), 48000.0, 16);
    (folder / "out.wav").replaceWithText ("old contents");
    (folder / "meters.csv").replaceWithText ("old meters");

    const auto result = runRender ({ "in.wav", "out.wav", "--meters", "meters.csv", "--overwrite" }, folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (readAudio (folder / "out.wav").audio.getNumSamples(), 4800);
    EXPECT_TRUE ((folder / "meters.csv").loadFileAsString().startsWith ("time_s,"));
    EXPECT_EQ (folder.listing(), juce::StringArray ({ "in.wav", "meters.csv", "out.wav" }));
}

// Puts a good input beside the state file, so that the state is the only reason for a refusal.
void writeState (const ScratchFolder& folder, const juce::MemoryBlock& blob)
{
    writeInput (folder);
    (folder / "bad.vc2").replaceWithData (blob.getData(), blob.getSize());
}

TEST (RenderErrors, CommandLineMistakes)
{
    // The input is valid in these rows, which leaves the arguments as the cause. Exit code 2
    // stands for a command line that is wrong in itself. The rows about a preset that cannot be
    // found or is a folder expect 6, the code of the state files, because there the option is well
    // formed and only what it names is at fault.
    runBadCases ({
        { "no paths", writeInput, {}, 2, { "INPUT and OUTPUT" } },
        { "one path", writeInput, { "in.wav" }, 2, { "INPUT and OUTPUT" } },
        { "three paths", writeInput, { "in.wav", "a.wav", "b.wav" }, 2, { "INPUT and OUTPUT" } },
        { "unknown option", writeInput, { "in.wav", "out.wav", "--gain", "3" }, 2, { "unknown option '--gain'", "--frequency" } },
        { "missing value", writeInput, { "in.wav", "out.wav", "--q" }, 2, { "--q needs a value" } },
        { "non-numeric value", writeInput, { "in.wav", "out.wav", "--frequency", "1k" }, 2, { "--frequency '1k' is not a number" } },
        { "nan is no number", writeInput, { "in.wav", "out.wav", "--q=nan" }, 2, { "not a number" } },
        { "option twice", writeInput, { "in.wav", "out.wav", "--q", "1", "--q", "2" }, 2, { "--q", "more than once" } },
        { "block zero", writeInput, { "in.wav", "out.wav", "--block", "0" }, 2, { "--block", "1 to 65536" } },
        { "block fraction", writeInput, { "in.wav", "out.wav", "--block", "2.5" }, 2, { "--block", "whole number" } },
        { "block too large", writeInput, { "in.wav", "out.wav", "--block", "65537" }, 2, { "--block", "1 to 65536" } },
        { "bit depth", writeInput, { "in.wav", "out.wav", "--bit-depth", "20" }, 2, { "--bit-depth '20'", "16, 24 or 32f" } },
        { "float into AIFF",
          [] (const ScratchFolder& f)
          { writeAudio (f / "in.aiff", FileType::aiff, makeBusySignal (1, 1000, 44100.0), 44100.0, 16); },
          { "in.aiff", "out.aiff", "--bit-depth", "32f" },
          2,
          { "AIFF", "16 or 24" } },
        { "output in a format that is not written", writeInput, { "in.wav", "out.mp3" }, 2, { "out.mp3", ".wav, .bwf, .aiff, .aif, .flac or .ogg" } },
        { "a path that starts with a dash, without --", writeInput, { "-dash.wav", "out.wav" }, 2, { "unknown option '-dash.wav'", "after --" } },
        { "--jobs without a batch", writeInput, { "--jobs", "2", "in.wav", "b.wav" }, 2, { "--jobs", "needs --out-dir", "single render" } },
        { "--format without a batch", writeInput, { "in.wav", "out.wav", "--format", "flac" }, 2, { "--format", "needs --out-dir", "OUTPUT's extension" } },
        { "preset folder",
          [] (const ScratchFolder& f)
          {
              // The folder is really created, so the message must tell a folder from a name that
              // does not exist.
              writeInput (f);
              (f / "presets").createDirectory();
          },
          { "in.wav", "out.wav", "--preset", "presets" },
          6,
          { "--preset", "presets' is a folder", ".vstpreset", "Kick Weight, Snare Crack" } },
        { "preset name misspelt", writeInput, { "in.wav", "out.wav", "--preset", "Kik Weight" }, 6, { "Kik Weight'", "neither a preset file nor a factory preset", "Kick Weight", "Gentle Band Glue" } },
        { "preset name with a state", writeInput, { "in.wav", "out.wav", "--preset", "Air", "--state", "s.vc2" }, 2, { "--state and --preset" } },
    });
}

TEST (RenderErrors, ParameterValuesOutOfRangeAreRefusedNotClamped)
{
    // Values lie just outside the limits, such as 19.99 for 20, to catch a limit that is rounded
    // or compared the wrong way. The -0.5 also shows that a number with a minus sign is taken as
    // the option's value, not as another option.
    runBadCases ({
        { "frequency low", writeInput, { "in.wav", "out.wav", "--frequency", "19.99" }, 3, { "--frequency 19.99", "20 to 20000 Hz" } },
        { "frequency high", writeInput, { "in.wav", "out.wav", "--frequency", "20001" }, 3, { "20 to 20000 Hz" } },
        { "q low", writeInput, { "in.wav", "out.wav", "--q", "0.19" }, 3, { "--q 0.19", "0.2 to 12" } },
        { "q high", writeInput, { "in.wav", "out.wav", "--q", "12.5" }, 3, { "0.2 to 12" } },
        { "parallel negative", writeInput, { "in.wav", "out.wav", "--parallel", "-0.5" }, 3, { "--parallel -0.5", "0 to 100 %" } },
        { "parallel high", writeInput, { "in.wav", "out.wav", "--parallel", "100.01" }, 3, { "0 to 100 %" } },
        { "saturation high", writeInput, { "in.wav", "out.wav", "--saturation=150" }, 3, { "--saturation 150", "0 to 100 %" } },
    });
}

/** Writes in.wav or in.aiff as JUCE writes it at bitsPerSample, then overwrites single bytes
    of its header at their offsets from the chunk tag. */
std::function<void (const ScratchFolder&)> withPatchedHeader (FileType type, int numChannels, int bitsPerSample, const std::string& tag, const std::vector<std::pair<size_t, int>>& bytes)
{
    // Captures by value because the function runs later, when the caller's tag and byte list,
    // often temporaries, are gone.
    return [=] (const ScratchFolder& f)
    {
        const auto target = f / (type == FileType::wav ? "in.wav" : "in.aiff");
        writeAudio (target, type, makeBusySignal (numChannels, 4800, 48000.0), 48000.0, bitsPerSample);
        juce::MemoryBlock data;
        target.loadFileAsData (data);
        const auto* begin = static_cast<const char*> (data.getData());
        // Finds the first place where the tag occurs. If it is absent the result is the size of
        // the file, and the check in the loop stops any patch.
        const auto chunk = static_cast<size_t> (std::search (begin, begin + data.getSize(), tag.begin(), tag.end()) - begin);

        // Offsets count from the tag, so the chunk's contents start at 8, after four bytes of tag
        // and four of size. In "fmt " that puts the format tag at 8, the frame size at 20 and the
        // bits per sample at 22. An empty list leaves the file as it was written.
        for (const auto& [offset, value] : bytes)
        {
            // On failure this leaves only the lambda, so the fixture stays unpatched and the test
            // is marked as failed.
            ASSERT_LT (chunk + offset, data.getSize());
            data[chunk + offset] = static_cast<char> (value);
        }

        target.replaceWithData (data.getData(), data.getSize());
    };
}

/** A 16-bit AIFF whose header then claims another sample size. */
std::function<void (const ScratchFolder&)> aiffWithSampleSize (int numChannels, int bitsPerSample)
{
    // Big-endian, after the channel and frame counts.
    return withPatchedHeader (FileType::aiff, numChannels, 16, "COMM", { { 14, bitsPerSample >> 8 }, { 15, bitsPerSample & 0xff } });
}

/** A 16-bit WAV whose fmt chunk then claims another format tag (1 integer, 3 float) and sample
    size, with the frame size that goes with it. */
std::function<void (const ScratchFolder&)> wavWithSampleFormat (int numChannels, int formatTag, int bitsPerSample)
{
    // Samples fill whole bytes, so the size is rounded up: 12 bits take 2 bytes, and a stereo
    // frame of 20-bit samples takes 2 * 3 = 6.
    const auto blockAlign = numChannels * ((bitsPerSample + 7) / 8);
    // Only the header changes: the sample data remain the 16-bit ones, which is enough for files
    // that have to be refused before anything is decoded. For both the format tag and the frame
    // size just the low byte is written, as the values are small.
    return withPatchedHeader (FileType::wav,
                              numChannels,
                              16,
                              "fmt ",
                              { { 8, formatTag }, { 20, blockAlign }, { 22, bitsPerSample & 0xff }, { 23, bitsPerSample >> 8 } });
}

TEST (RenderErrors, InputFilesThatCannotBeRendered)
{
    // Exit code 4 means that the input cannot be read, and 5 that it can but has a channel count
    // the renderer does not take.
    runBadCases ({
        { "missing", [] (const ScratchFolder&) {}, { "missing.wav", "out.wav" }, 4, { "missing.wav", "does not exist", "WAV, AIFF, FLAC, Ogg Vorbis or MP3" } },
        { "not audio", [] (const ScratchFolder& f)
          { (f / "notes.wav").replaceWithText ("just some text, no RIFF header"); },
          { "notes.wav", "out.wav" },
          4,
          { "notes.wav", "cannot be read", "WAV, AIFF, FLAC, Ogg Vorbis or MP3" } },
        { "folder", [] (const ScratchFolder& f)
          { (f / "in.wav").createDirectory(); },
          { "in.wav", "out.wav" },
          4,
          { "is a folder" } },
        { "truncated WAV", [] (const ScratchFolder& f)
          {
              // A stereo frame of 24-bit samples has 6 bytes, so the 600 bytes cut from the end
              // are 100 frames and 4700 of the 4800 are left. The message has to give both
              // numbers.
              writeAudio (f / "full.wav", FileType::wav, makeBusySignal (2, 4800, 48000.0), 48000.0, 24);
              juce::MemoryBlock data;
              (f / "full.wav").loadFileAsData (data);
              (f / "in.wav").replaceWithData (data.getData(), data.getSize() - 600);
          },
          { "in.wav", "out.wav" },
          4,
          { "truncated", "4800", "4700" } },
        { "truncated AIFF", [] (const ScratchFolder& f)
          {
              // A single missing byte breaks the last 2-byte frame, so 4799 whole frames remain.
              // Even the smallest loss must be noticed.
              writeAudio (f / "full.aiff", FileType::aiff, makeBusySignal (1, 4800, 48000.0), 48000.0, 16);
              juce::MemoryBlock data;
              (f / "full.aiff").loadFileAsData (data);
              (f / "in.aiff").replaceWithData (data.getData(), data.getSize() - 1);
          },
          { "in.aiff", "out.aiff" },
          4,
          { "truncated", "4800", "4799" } },
        // Sample sizes the reader must refuse: 4 bits make a frame of 0 bytes to divide by, and
        // 32284 bits a stereo frame larger than the reader's buffer, which it never got through.
        { "AIFF whose frames hold no whole byte", aiffWithSampleSize (1, 4), { "in.aiff", "out.aiff", "--bit-depth", "16" }, 4, { "in.aiff", "cannot be read" } },
        { "AIFF of 32284-bit samples", aiffWithSampleSize (2, 32284), { "in.aiff", "out.aiff", "--bit-depth", "16" }, 4, { "in.aiff", "cannot be read" } },
        // Sizes the readers open but do not decode: they would leave the buffer as it was.
        { "WAV of 12-bit samples", wavWithSampleFormat (1, 1, 12), { "in.wav", "out.wav", "--bit-depth", "16" }, 4, { "in.wav", "cannot be read", "12-bit samples" } },
        { "WAV of 20-bit samples", wavWithSampleFormat (2, 1, 20), { "in.wav", "out.wav", "--bit-depth", "16" }, 4, { "in.wav", "cannot be read", "20-bit samples" } },
        { "WAV of 16-bit floats", wavWithSampleFormat (1, 3, 16), { "in.wav", "out.wav", "--bit-depth", "16" }, 4, { "in.wav", "cannot be read", "16-bit float samples" } },
        { "AIFF of 12-bit samples", aiffWithSampleSize (1, 12), { "in.aiff", "out.aiff", "--bit-depth", "16" }, 4, { "in.aiff", "cannot be read", "12-bit samples" } },
        { "AIFF of 20-bit samples", aiffWithSampleSize (2, 20), { "in.aiff", "out.aiff", "--bit-depth", "16" }, 4, { "in.aiff", "cannot be read", "20-bit samples" } },
        { "WAV of 64-bit floats", [] (const ScratchFolder& f)
          {
              // As sox and DAWs write it: format tag 3, 64 bits per sample.
              constexpr int numSamples = 480;
              // The stream writes integers and doubles in little-endian order, as RIFF needs. The
              // header is 44 bytes long, and the RIFF size leaves out its own first 8 bytes, hence
              // 36 plus the data.
              juce::MemoryOutputStream wav;
              wav.write ("RIFF", 4);
              wav.writeInt (36 + numSamples * 8);
              wav.write ("WAVEfmt ", 8);
              wav.writeInt (16);
              wav.writeShort (3);
              wav.writeShort (1);
              wav.writeInt (48000);
              wav.writeInt (48000 * 8);
              wav.writeShort (8);
              wav.writeShort (64);
              wav.write ("data", 4);
              wav.writeInt (numSamples * 8);

              for (int i = 0; i < numSamples; ++i)
                  wav.writeDouble (0.5 * std::sin (i * 0.1));

              (f / "in.wav").replaceWithData (wav.getData(), wav.getDataSize());
          },
          { "in.wav", "out.wav" },
          4,
          { "in.wav", "64-bit float samples", "convert it to 32-bit float" } },
        { "three channels", [] (const ScratchFolder& f)
          { writeAudio (f / "in.aiff", FileType::aiff, makeBusySignal (3, 1000, 44100.0), 44100.0, 16); },
          { "in.aiff", "out.aiff" },
          5,
          { "3 channels", "mono and stereo" } },
    });
}

// The input is read back from the file for the comparison, because what was generated is not what
// the file now says: 8 bits round the samples, and the relabelled float bits mean other numbers as
// integers. The float 0.5, for example, is 0x3F000000 and reads as 0.492.
TEST (RenderInputs, EverySampleSizeTheReadersDecodeIsRendered)
{
    // The sizes that the refused ones above sit between; 32-bit integers are a float WAV relabelled.
    const struct
    {
        const char* name;
        // Prepares the input under the name given in fileName, so the two must match:
        // withPatchedHeader picks in.wav or in.aiff by the file type.
        std::function<void (const ScratchFolder&)> write;
        const char* fileName;
    } cases[] {
        { "WAV 8-bit", withPatchedHeader (FileType::wav, 2, 8, "fmt ", {}), "in.wav" },
        { "AIFF 8-bit", withPatchedHeader (FileType::aiff, 1, 8, "COMM", {}), "in.aiff" },
        { "WAV 32-bit integer", withPatchedHeader (FileType::wav, 1, 32, "fmt ", { { 8, 1 } }), "in.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ScratchFolder folder;
        c.write (folder);

        // --parallel 0 reduces the render to the soft clipper, for which expectSoftClippedCopy has
        // a formula, and 32f gives it the float file it requires.
        const auto result = runRender ({ c.fileName, "out.wav", "--parallel", "0", "--bit-depth", "32f" }, folder.get());
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto input = readAudio (folder / c.fileName);
        // Silence would satisfy the clipper formula whatever the reader did, so the decoded input
        // must be audible.
        ASSERT_GT (input.audio.getMagnitude (0, input.audio.getNumSamples()), 0.1f) << "the fixture holds sound";
        expectSoftClippedCopy (input.audio, readAudio (folder / "out.wav"));
    }
}

TEST (RenderInputs, AMetadataListThatClaimsMoreThanTheFileHoldsIsSkipped)
{
    // A WAV file that ends in a cue-label list whose header claims 4 GB: the reader must stop at
    // the end of the file instead of waiting there for the rest, and render the audio as it is.
    const ScratchFolder folder;
    constexpr int numSamples = 4800;
    writeAudio (folder / "whole.wav", FileType::wav, makeBusySignal (2, numSamples, 48000.0), 48000.0, 24);
    juce::MemoryBlock data;
    ASSERT_TRUE ((folder / "whole.wav").loadFileAsData (data));

    juce::MemoryOutputStream damaged;
    damaged.write (data.getData(), data.getSize());
    damaged.write ("LIST", 4);
    // The claimed size is 16 bytes short of 4 GB, while just the four bytes of "adtl" follow.
    damaged.writeInt (static_cast<int> (0xfffffff0u));
    damaged.write ("adtl", 4);
    auto bytes = damaged.getMemoryBlock();
    // The RIFF size at offset 4 is brought up to the new file length, so that the added list lies
    // inside the RIFF chunk and a reader that walks the chunks comes to it.
    const auto riffSize = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (bytes.getSize() - 8));
    bytes.copyFrom (&riffSize, 4, sizeof (riffSize));
    ASSERT_TRUE ((folder / "in.wav").replaceWithData (bytes.getData(), bytes.getSize()));

    const auto result = runRender ({ "in.wav", "out.wav" }, folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (readAudio (folder / "out.wav").audio.getNumSamples(), numSamples);
}

TEST (RenderErrors, MalformedStateFiles)
{
    // The bad blobs below are copies of this one with a single defect each, so a refusal can be
    // put down to that defect.
    const auto valid = stateBlob (parametersXml ("1000.0"));
    auto wrongMagic = valid;
    // The last character of "VC2!": the first three still match, so a check of only part of the
    // tag would let it through.
    wrongMagic[3] = '?';
    auto longLength = valid;
    // Byte 4 is the low byte of the little-endian length. The text is a little over 200 bytes
    // long, so 10 more fit into that byte without a carry, and the field then points past the end
    // of the data.
    longLength[4] = static_cast<char> (longLength[4] + 10);
    // The opposite of the case above: the length field stays right and the text is cut, and the
    // same message is expected.
    juce::MemoryBlock truncated (valid.getData(), valid.getSize() - 20);

    // The returned function keeps its own copy of the blob, so the table rows do not depend on the
    // variables above.
    const auto withState = [] (juce::MemoryBlock blob)
    { return [blob] (const ScratchFolder& f)
      { writeState (f, blob); }; };

    const juce::StringArray arguments { "in.wav", "out.wav", "--state", "bad.vc2" };

    // The rows go from the outside in: the file, its size, tag and length, then the XML, its root
    // element and its values. The 8-byte literal is given with its size because it contains zero
    // bytes. The 200000 unclosed elements could exhaust the stack of a recursive parser, so the
    // depth has to be found and reported before such a parser runs.
    runBadCases ({
        { "missing", writeInput, arguments, 6, { "bad.vc2", "does not exist", "VC2!" } },
        { "too short", withState (juce::MemoryBlock ("VC2!\0\0\0", 8)), arguments, 6, { "too short" } },
        { "wrong magic", withState (wrongMagic), arguments, 6, { "does not start with \"VC2!\"" } },
        { "length field beyond the data", withState (longLength), arguments, 6, { "length field" } },
        { "truncated", withState (truncated), arguments, 6, { "length field" } },
        { "zero length", withState (stateBlob ("")), arguments, 6, { "length field of 0" } },
        { "broken XML", withState (stateBlob ("<Parameters><PARAM id=\"q\" value=\"2\"></Parameters>")), arguments, 6, { "no readable XML" } },
        { "deeply nested XML", withState (stateBlob (juce::String::repeatedString ("<a>", 200000))), arguments, 6, { "nests XML elements 200000 deep" } },
        { "wrong root", withState (stateBlob ("<Settings><PARAM id=\"q\" value=\"2\"/></Settings>")), arguments, 6, { "<Settings>", "<Parameters>" } },
        { "value not a number", withState (stateBlob (parametersXml ("abc"))), arguments, 6, { "'abc'", "frequency", "not a number" } },
        { "value out of range", withState (stateBlob (parametersXml ("50000"))), arguments, 6, { "frequency", "50000", "20 to 20000" } },
    });
}

TEST (RenderErrors, OutputsThatWouldLoseData)
{
    const auto withLink = [] (bool symbolic)
    {
        return [symbolic] (const ScratchFolder& f)
        {
            writeInput (f);
            const auto input = (f / "in.wav").getFullPathName();
            const auto link = (f / "link.wav").getFullPathName();
            // Both kinds are needed because they are recognised differently: a symbolic link can
            // be resolved to the input's path, while a hard link is an equal second name that only
            // the identity of the file gives away.
            ASSERT_EQ (symbolic ? ::symlink (input.toRawUTF8(), link.toRawUTF8()) : ::link (input.toRawUTF8(), link.toRawUTF8()), 0);
        };
    };

    // The existing file is not audio and serves two rows, once as OUTPUT and once as the target of
    // --meters.
    const auto withExistingOutput = [] (const ScratchFolder& f)
    {
        writeInput (f);
        (f / "out.wav").replaceWithText ("keep me");
    };

    // Exit code 7 is for outputs that would destroy something, 8 for places where no file can be
    // created. Rows that name the input again pass --overwrite too, as that option permits
    // replacing an old output but not the input.
    runBadCases ({
        { "output is the input", writeInput, { "in.wav", "in.wav" }, 7, { "is the input" } },
        { "output is the input, relative path", writeInput, { "in.wav", "./sub/../in.wav" }, 7, { "is the input" } },
        { "output is a symlink to the input", withLink (true), { "in.wav", "link.wav", "--overwrite" }, 7, { "is the input" } },
        { "output is a hard link to the input", withLink (false), { "in.wav", "link.wav", "--overwrite" }, 7, { "is the input" } },
        { "output exists", withExistingOutput, { "in.wav", "out.wav" }, 7, { "already exists", "--overwrite" } },
        { "meters file exists", withExistingOutput, { "in.wav", "new.wav", "--meters", "out.wav" }, 7, { "--meters", "already exists" } },
        { "meters onto the output", writeInput, { "in.wav", "out.wav", "--meters", "out.wav" }, 7, { "--meters and OUTPUT", "same file" } },
        { "state onto the input", writeInput, { "in.wav", "out.wav", "--save-state", "in.wav", "--overwrite" }, 7, { "--save-state", "is the input" } },
        { "output folder missing", writeInput, { "in.wav", "nowhere/out.wav" }, 8, { "nowhere", "does not exist", "create it first" } },
        { "output folder is a file", writeInput, { "in.wav", "in.wav/sub/out.wav" }, 8, { "in.wav/sub/out.wav", "in.wav' is a file, not a folder" } },
    });
}
} // namespace

namespace
{
TEST (RenderErrors, AWriteThatFailsMidwayLeavesNothingBehind)
{
    // Every file stops growing at 64 kB: 2 s of 24-bit stereo audio needs 576 kB; the audio of
    // 0.1 s fits, but its meters at one row per sample (4800 rows) do not.
    constexpr rlim_t limit = 65536;
    // Two channels of 3 bytes make 6 bytes a frame, so 4800 frames take 28800 bytes and stay under
    // the limit.
    const auto withInput = [] (int numSamples)
    {
        return [numSamples] (const ScratchFolder& f)
        { writeAudio (f / "in.wav", FileType::wav, makeBusySignal (2, numSamples, 48000.0), 48000.0, 24); };
    };

    // The limit has to act on the renderer alone, since this fixture is itself far larger than 64
    // kB.
    expectRefusedWithoutTrace ({ "audio", withInput (96000), { "in.wav", "out.wav" }, 8, { "out.wav" } }, limit);
    // One sample per block gives a row for each of the 4800 samples. Ten columns with separators
    // and a line break need at least 20 characters, so the table passes 96000 bytes while the
    // audio still fits.
    expectRefusedWithoutTrace ({ "meters", withInput (4800), { "in.wav", "out.wav", "--meters", "m.csv", "--block", "1" }, 8, { "m.csv" } }, limit);
}
} // namespace

namespace
{
//==============================================================================
TEST (RenderSummary, NonFiniteInputSamplesAreCountedAndLeftOutOfTheLevels)
{
    // A -6.02 dBFS sine of whole cycles (48 samples each): its peak is on a sample, its RMS 3.01 dB
    // below. Three samples are broken; the levels must be those of the other samples.
    const ScratchFolder folder;
    constexpr int numSamples = 48000;
    juce::AudioBuffer<float> sine (1, numSamples);
    double sumOfSquares = 0.0;

    // 48 samples a cycle put the peak of 0.5 exactly on sample 12 of each cycle, so the measured
    // peak has no error from falling between samples.
    for (int i = 0; i < numSamples; ++i)
        sine.setSample (0, i, static_cast<float> (0.5 * std::sin (juce::MathConstants<double>::twoPi * i / 48.0)));

    // One place each for NaN and the two infinities. None is a peak of the sine, so the expected
    // peak stays at -6.02 dBFS.
    const int broken[] { 100, 2000, 30001 };
    sine.setSample (0, broken[0], std::numeric_limits<float>::quiet_NaN());
    sine.setSample (0, broken[1], std::numeric_limits<float>::infinity());
    sine.setSample (0, broken[2], -std::numeric_limits<float>::infinity());

    // Summed from the float samples as they are stored, without the broken ones, to follow what
    // the renderer can read from the file.
    for (int i = 0; i < numSamples; ++i)
        if (std::isfinite (sine.getSample (0, i)))
            sumOfSquares += static_cast<double> (sine.getSample (0, i)) * sine.getSample (0, i);

    writeAudio (folder / "in.wav", FileType::wav, sine, 48000.0, 32);
    const auto result = runRender ({ "in.wav", "out.wav" }, folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // The mean is taken over the finite samples, hence the 3 less. The text is matched with its
    // padding, so a change to the summary's column widths has to be repeated here.
    const auto expectedLevels = juce::String::formatted ("input       peak %7.2f dBFS   RMS %7.2f dBFS",
                                                         20.0 * std::log10 (0.5),
                                                         10.0 * std::log10 (sumOfSquares / (numSamples - 3)));
    EXPECT_TRUE (result.out.contains (expectedLevels)) << "expected '" << expectedLevels << "' in:\n"
                                                       << result.out;
    EXPECT_TRUE (result.out.contains ("note: 3 input samples were NaN or infinite and played as silence")) << result.out;

    const auto output = readAudio (folder / "out.wav");

    // A NaN that entered a state with feedback at sample 100 would stay there, so it could still
    // show at 2000 and 30001.
    for (const auto i : broken)
        EXPECT_TRUE (std::isfinite (output.audio.getSample (0, i)));

    // Nothing but NaN: rendered, as silence, and said so.
    juce::AudioBuffer<float> nothing (2, 4800);

    // Here no finite sample is left to average, so the summary has to say so in a note of its own
    // instead of counting the broken samples.
    for (int channel = 0; channel < 2; ++channel)
        std::fill_n (nothing.getWritePointer (channel), 4800, std::numeric_limits<float>::quiet_NaN());

    writeAudio (folder / "nan.wav", FileType::wav, nothing, 48000.0, 32);
    const auto allNan = runRender ({ "nan.wav", "nan-out.wav" }, folder.get());
    ASSERT_EQ (allNan.exitCode, 0) << allNan.err;
    EXPECT_TRUE (allNan.out.contains ("note: every input sample is NaN or infinite: the output is silence")) << allNan.out;
    const auto silence = readAudio (folder / "nan-out.wav");
    EXPECT_EQ (silence.audio.getNumSamples(), 4800);
    EXPECT_EQ (silence.audio.getMagnitude (0, 4800), 0.0f);
}

//==============================================================================
TEST (RenderState, AFactoryPresetByNameRendersAsItsValues)
{
    const ScratchFolder folder;
    writeInput (folder);

    // The values as the README's preset table gives them.
    const struct
    {
        // byValues must keep its order, because the check of the summary takes the frequency from
        // index 1 and Q from index 3. The second case also covers the = form, a name in lower
        // case, and an option that replaces one value of the preset.
        juce::StringArray byName, byValues;
    } cases[] {
        { { "--preset", "Kick Weight" }, { "--frequency", "70", "--q", "1.4", "--parallel", "35", "--saturation", "15" } },
        { { "--preset=bass growl", "--q", "3" }, { "--frequency", "700", "--q", "3", "--parallel", "50", "--saturation", "60" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.byName.joinIntoString (" "));
        // Both cases write to the same names in one folder, so the second would be refused without
        // --overwrite.
        auto named = juce::StringArray { "in.wav", "named.wav", "--overwrite" };
        named.addArray (c.byName);
        auto valued = juce::StringArray { "in.wav", "valued.wav", "--overwrite" };
        valued.addArray (c.byValues);

        const auto byName = runRender (named, folder.get());
        ASSERT_EQ (byName.exitCode, 0) << byName.err;
        ASSERT_EQ (runRender (valued, folder.get()).exitCode, 0);

        juce::MemoryBlock a, b;
        ASSERT_TRUE ((folder / "named.wav").loadFileAsData (a));
        ASSERT_TRUE ((folder / "valued.wav").loadFileAsData (b));
        EXPECT_TRUE (a == b);
        EXPECT_TRUE (byName.out.contains ("Frequency " + c.byValues[1] + " Hz, Q " + c.byValues[3])) << byName.out;
    }
}

// Input and output both start with dashes here, and without the -- they would be taken for unknown
// options.
TEST (RenderUsage, DoubleDashEndsTheOptions)
{
    const ScratchFolder folder;
    writeAudio (folder / "-dash.wav", FileType::wav, makeBusySignal (1, 4800, 48000.0), 48000.0, 16);

    const auto result = runRender ({ "--q", "2", "--", "-dash.wav", "--out.wav" }, folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (readAudio (folder / "--out.wav").audio.getNumSamples(), 4800);
    EXPECT_TRUE (result.out.contains ("Q 2,")) << "the options before -- apply: " << result.out;
}

//==============================================================================
/** The options (first word of each "  --name" line) and exit codes that --help lists. */
std::pair<juce::StringArray, juce::StringArray> helpOptionsAndCodes (const juce::String& help)
{
    juce::StringArray options, codes;
    auto inExitCodes = false;

    for (const auto& line : juce::StringArray::fromLines (help))
    {
        // Stays set once the heading has been seen, so an indented line after it can no longer be
        // taken for an option.
        inExitCodes = inExitCodes || line == "Exit codes:";
        // The first word without its indent, or the whole text where nothing follows it.
        const auto first = line.trimStart().upToFirstOccurrenceOf (" ", false, false);

        // Exactly two spaces before the dash mark an option; continuation lines with a deeper
        // indent are passed over. For the codes the test for an empty word is needed, because an
        // empty string also consists only of digits as far as containsOnly is concerned.
        if (line.startsWith ("  -") && ! inExitCodes)
            options.add (first);
        else if (inExitCodes && line.startsWith ("  ") && first.containsOnly ("0123456789") && first.isNotEmpty())
            codes.add (first);
    }

    return { options, codes };
}

TEST (RenderUsage, HelpAndTheManPageDescribeTheSameOptionsAndExitCodes)
{
    const ScratchFolder folder;
    const auto help = runRender ({ "--help" }, folder.get());
    ASSERT_EQ (help.exitCode, 0);
    const auto [options, codes] = helpOptionsAndCodes (help.out);
    // A lower bound, so that a change in the layout of the help text cannot leave an empty list
    // that passes the comparisons below.
    EXPECT_GE (options.size(), 18) << help.out;
    EXPECT_EQ (codes, juce::StringArray ({ "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "130" })) << help.out;

    const juce::File manPage (TESSAVORE_RENDER_MANPAGE_PATH);
    const auto page = manPage.loadFileAsString();
    // A file that is not there loads as empty text and stops the test here.
    ASSERT_TRUE (page.startsWith (".TH TESSAVORE-RENDER 1")) << manPage.getFullPathName();

    // Cuts from the line after the heading to the next heading, or to the end of the page for the
    // last section. A name that does not occur gives empty text.
    const auto section = [&page] (const juce::String& name)
    { return page.fromFirstOccurrenceOf (".SH " + name + "\n", false, false).upToFirstOccurrenceOf ("\n.SH ", false, false); };

    // Every option of --help is in the page's OPTIONS, as many as there, and the parser knows it.
    juce::StringArray pageOptions;

    // Takes the text between the first pair of quotes of each bold line and turns the escaped dash
    // of roff into a plain one, so that it can be compared with the help text.
    for (const auto& line : juce::StringArray::fromLines (section ("OPTIONS")))
        if (line.startsWith (".B"))
            pageOptions.add (line.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false).replace ("\\-", "-"));

    // The arrays are compared element by element, so the page must also keep the order of --help.
    EXPECT_EQ (pageOptions, options);

    // The "x" serves as a value or a path. Most such runs may well fail for other reasons; all
    // that counts is that the parser does not call the option unknown.
    for (const auto& option : options)
        EXPECT_FALSE (runRender ({ option, "x" }, folder.get()).err.contains ("unknown option")) << option;

    juce::StringArray pageCodes;

    for (const auto& line : juce::StringArray::fromLines (section ("EXIT STATUS")))
        if (line.startsWith (".B "))
            pageCodes.add (line.fromFirstOccurrenceOf (".B ", false, false));

    EXPECT_EQ (pageCodes, codes);

    // Today's formats, not the first version's.
    const auto description = section ("DESCRIPTION");

    // The section is still roff source, hence the escaped dash in the last phrase.
    for (const auto* word : { "FLAC", "Ogg Vorbis", "MP3", ".bwf", ".aif", "soft\\-clips the sum" })
        EXPECT_TRUE (description.contains (word)) << word;

    // groff reads it without a warning.
    juce::ChildProcess groff;
    // -z suppresses the formatted page and -ww turns on all warnings, so with stderr joined to
    // stdout any output at all is a complaint. That includes the shell's message when groff is not
    // installed.
    ASSERT_TRUE (groff.start (juce::StringArray { "sh", "-c", "groff -man -Tutf8 -ww -z '" + manPage.getFullPathName() + "' 2>&1" }));
    EXPECT_EQ (groff.readAllProcessOutput(), "");
}
} // namespace
