/*
 * Renders one input file through the plug-in's processor to an audio file, with optional meters,
 * plot and state files beside it. renderFile first checks the requests, the automation and the
 * output paths, then applies the settings, and only then opens outputs and runs renderBlocks. That
 * loop reads, measures, processes and writes a block at a time in one shared buffer, so measuring
 * the input has to come before processing. All outputs are finished before the first is committed,
 * and a failure up to then is thrown as a RenderFailure with nothing under the final names.
 */
#include "core/OfflineRenderer.h"

#include "automation/AutomationFile.h"
#include "core/MetersCsv.h"
#include "core/NumberText.h"
#include "io/FormatNames.h"
#include "io/InputAudioFile.h"
#include "io/OutputAudioFile.h"
#include "plot/PlotFile.h"
#include "state/PresetFile.h"
#include "state/StateFile.h"

#include <ParameterLayout.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace tessavore::render
{
namespace
{
//==============================================================================
/** Refuses values outside a parameter's range; notes values that the parameter's step will round. */
void checkParameterRequests (const std::vector<ParameterRequest>& requests,
                             const juce::AudioProcessorValueTreeState& parameters,
                             juce::StringArray& notes)
{
    for (const auto& request : requests)
    {
        const auto* parameter = parameters.getParameter (request.parameterId);
        // The parameter IDs come from tables in the code and not from the user, so a missing one
        // is a programming error.
        jassert (parameter != nullptr);
        const auto& range = parameter->getNormalisableRange();

        // This must come before the snapping below, which pulls a value outside the range to its
        // nearest end and would hide the mistake.
        if (request.value < range.start || request.value > range.end)
            throw RenderFailure { ExitCode::parameterOutOfRange,
                                  request.option + " " + formatNumber (request.value) + " is out of range: "
                                      + parameter->getName (64) + " takes " + formatNumber (range.start) + " to "
                                      + formatNumber (range.end) + (parameter->getLabel().isNotEmpty() ? " " + parameter->getLabel() : juce::String()) };

        const auto snapped = range.snapToLegalValue (request.value);

        // The tolerance of a thousandth of a step absorbs float rounding. With a step of 0.1, 2.53
        // snaps to 2.5 and is noted, while a 2.5 that is off in its last bits is not. The request
        // itself is kept as typed.
        if (range.interval > 0.0f && std::abs (snapped - request.value) > range.interval * 1.0e-3f)
            notes.add (request.option + " " + formatNumber (request.value) + " rounds to " + formatNumber (snapped)
                       + " (the parameter moves in steps of " + formatNumber (range.interval) + ")");
    }
}

void applyParameterRequests (const std::vector<ParameterRequest>& requests, juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto& request : requests)
        tessavore::parameters::setPlainValue (parameters, request.parameterId, request.value);
}

/** Moves every parameter whose next points lie at or before the sample, as a host's automation
    does; returns the index of the first point after it. */
size_t applyAutomationUpTo (const std::vector<ScheduledPoint>& schedule, size_t next, juce::int64 sample, juce::AudioProcessorValueTreeState& parameters)
{
    // Relies on the schedule being sorted by sample, since it stops at the first later point.
    // Points on the same sample are applied in order, so the last one for a parameter holds.
    for (; next < schedule.size() && schedule[next].sample <= sample; ++next)
        tessavore::parameters::setPlainValue (parameters, schedule[next].parameterId, schedule[next].value);

    // The caller passes this index back in on the next call, so each point is applied once and the
    // schedule is never searched from the start.
    return next;
}

/** Each automated parameter's value over time, for the plot: its value before the first point,
    then one entry per point. */
std::vector<AutomationTrace> automationTraces (const std::vector<ScheduledPoint>& schedule,
                                               const std::vector<AppliedParameter>& before,
                                               juce::AudioProcessorValueTreeState& parameters,
                                               double sampleRate)
{
    std::vector<AutomationTrace> traces;

    // before is read by the same index, so parameters::all and parameters::ids, which
    // currentParameters follows, must list the parameters in the same order.
    for (size_t index = 0; index < tessavore::parameters::all.size(); ++index)
    {
        const auto& spec = tessavore::parameters::all[index];
        const auto* parameter = parameters.getParameter (spec.id);
        AutomationTrace trace { spec.name, spec.start, spec.end, spec.label, {} };

        for (const auto& point : schedule)
        {
            // Making a juce::String compares the IDs as text instead of as pointers.
            if (juce::String (point.parameterId) != spec.id)
                continue;

            // A parameter whose first point comes later needs its starting value at time 0. A
            // first point at sample 72000 of a 48000 Hz file gives two steps, at 0 s and 1.5 s. A
            // point at sample 0 is the start itself.
            if (trace.steps.empty() && point.sample > 0)
                trace.steps.push_back ({ 0.0, parameter->convertTo0to1 (before[index].value) });

            trace.steps.push_back ({ static_cast<double> (point.sample) / sampleRate, parameter->convertTo0to1 (point.value) });
        }

        // Parameters without points get no trace.
        if (! trace.steps.empty())
            traces.push_back (std::move (trace));
    }

    return traces;
}

/** The plain values as the engine will read them. */
std::vector<AppliedParameter> currentParameters (juce::AudioProcessorValueTreeState& parameters)
{
    std::vector<AppliedParameter> result;

    // The result follows the order of parameters::ids, which automationTraces depends on.
    for (const auto* id : tessavore::parameters::ids)
    {
        const auto* parameter = parameters.getParameter (id);
        result.push_back ({ parameter->getName (64), parameters.getRawParameterValue (id)->load(), parameter->getLabel() });
    }

    return result;
}

//==============================================================================
/** Same file, also through symbolic links, "..", or hard links. */
bool isSameFile (const juce::File& a, const juce::File& b)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path pathA (a.getFullPathName().toStdString());
    const fs::path pathB (b.getFullPathName().toStdString());

    // equivalent() compares the files themselves, which finds hard links under different names,
    // but it needs both to exist.
    if (fs::exists (pathA, error) && fs::exists (pathB, error) && fs::equivalent (pathA, pathB, error))
        return true;

    // An output often does not exist yet. weakly_canonical resolves the part of the path that does
    // and tidies the rest, so "a/../out.wav" and "out.wav" still match.
    const auto canonicalA = fs::weakly_canonical (pathA, error);
    const auto canonicalB = fs::weakly_canonical (pathB, error);
    return ! error && canonicalA == canonicalB;
}

struct NamedOutput
{
    // How the messages name the file: OUTPUT or the option that gave it.
    juce::String role;
    juce::File file;
};

// Runs before any output is opened, so a refused path costs no rendering time and leaves no file
// behind.
void checkOutputs (const RenderOptions& options)
{
    std::vector<NamedOutput> outputs { { "OUTPUT", options.output } };

    if (options.metersFile.has_value())
        outputs.push_back ({ "--meters", *options.metersFile });

    if (options.saveStateFile.has_value())
        outputs.push_back ({ "--save-state", *options.saveStateFile });

    if (options.plotFile.has_value())
        outputs.push_back ({ "--plot", *options.plotFile });

    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const auto& [role, file] = outputs[i];

        // Tested apart from the overwrite rule below, so --overwrite does not allow replacing the
        // input.
        if (isSameFile (file, options.input))
            throw RenderFailure { ExitCode::outputRefused, role + " " + quoted (file) + " is the input file; choose another path" };

        if (file.isDirectory())
            throw RenderFailure { ExitCode::outputRefused, role + " " + quoted (file) + " is a folder; expected a file path" };

        // Comparing with the earlier entries alone covers each pair once. Two new paths that are
        // equal would pass the existence test, and one output would then replace the other.
        for (size_t j = 0; j < i; ++j)
            if (isSameFile (file, outputs[j].file))
                throw RenderFailure { ExitCode::outputRefused, role + " and " + outputs[j].role + " are the same file " + quoted (file) + "; give each its own path" };

        if (file.exists() && ! options.overwrite)
            throw RenderFailure { ExitCode::outputRefused, role + " " + quoted (file) + " already exists; pass --overwrite to replace it" };
    }
}

//==============================================================================
/** The saved state first, then the options on top of it. */
void applySettings (const RenderOptions& options, TessavoreAudioProcessor& processor)
{
    // The order decides who wins: a starting state loaded second would undo the values given by
    // the options.
    applyStartingState (options.startingState, processor);
    applyParameterRequests (options.parameters, processor.parameterState);
}

void setChannelLayout (TessavoreAudioProcessor& processor, int numChannels)
{
    // Input and output get the same layout. Every count other than 1 asks for stereo.
    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);

    if (! processor.setBusesLayout (layout))
        throw RenderFailure { ExitCode::internalError, "the processor refused a " + channelSet.getDescription() + " layout" };
}

juce::String describeParameters (const std::vector<AppliedParameter>& parameters)
{
    juce::StringArray texts;

    for (const auto& p : parameters)
        texts.add (p.name + " " + formatNumber (p.value) + (p.label.isNotEmpty() ? " " + p.label : juce::String()));

    return texts.joinIntoString (", ");
}

using SideOutputs = std::vector<std::unique_ptr<SideOutput>>;

// Reads the sample rate and parameters from the report, so the caller must have filled those in.
// The automation traces are moved into the plot and are dropped when there is none.
SideOutputs createSideOutputs (const RenderOptions& options, const RenderReport& report, std::vector<AutomationTrace> automation)
{
    SideOutputs outputs;

    if (options.metersFile.has_value())
        outputs.push_back (std::make_unique<MetersCsv> (*options.metersFile));

    if (options.plotFile.has_value())
        outputs.push_back (std::make_unique<PlotFile> (*options.plotFile,
                                                       report.sampleRate,
                                                       PlotCaption { options.input.getFileName(), describeParameters (report.parameters) },
                                                       std::move (automation)));

    return outputs;
}

/** Block by block, as a host runs the plug-in. A block with automation points inside it is
    processed in pieces that start at each point, so that every point takes effect on its own
    sample whatever the block size. */
void renderBlocks (TessavoreAudioProcessor& processor,
                   const juce::File& inputFile,
                   juce::AudioFormatReader& reader,
                   OutputAudioFile& audioOutput,
                   const SideOutputs& sideOutputs,
                   int blockSize,
                   const std::vector<ScheduledPoint>& schedule,
                   size_t nextPoint,
                   const RenderCallbacks& callbacks,
                   RenderReport& report)
{
    const auto numChannels = report.numChannels;
    const auto sampleRate = report.sampleRate;
    const auto total = report.lengthInSamples;

    // The offline flag, the rate and the block size are set before prepareToPlay, so the processor
    // can take them into account as it prepares.
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < total;)
    {
        // Asked once per block, so a stop request waits for the current block to finish. The throw
        // leaves before renderFile reaches its commits.
        if (callbacks.shouldStop != nullptr && callbacks.shouldStop())
            throw RenderFailure { ExitCode::interrupted, "interrupted; no output was written" };

        // With 1200 samples and a block size of 512 the blocks are 512, 512 and 176 samples long.
        const auto numSamples = static_cast<int> (std::min<juce::int64> (blockSize, total - position));

        // The last block may be shorter, as a host's can be.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);

        // The last two arguments fill the left and right channels. A mono file has no right
        // channel to fill.
        if (! reader.read (&block, 0, numSamples, position, true, numChannels > 1))
            throw RenderFailure { ExitCode::unreadableInput,
                                  "INPUT " + quoted (inputFile) + " could not be decoded past sample " + juce::String (position) + " of "
                                      + juce::String (total) + ": its " + reader.getFormatName().upToLastOccurrenceOf (" file", false, false)
                                      + " data is damaged or cut off there; re-encode the file or use a whole copy" };

        // The samples are still the input here; processBlock overwrites them in place further
        // down. blockRead comes before it for the same reason.
        report.input.add (block, numSamples);

        for (const auto& side : sideOutputs)
            side->blockRead (block, numSamples);

        for (int done = 0; done < numSamples;)
        {
            // Applies what is due at the start of this piece. Afterwards the next point lies
            // beyond position + done, so the piece below has at least one sample and the loop
            // moves on.
            nextPoint = applyAutomationUpTo (schedule, nextPoint, position + done, processor.parameterState);
            // For a block of 512 at position 1024 with a point at sample 1100, the first piece is
            // samples 0 to 75 of the block. The point is then applied and the second piece runs
            // from 76 to 511.
            const auto end = nextPoint < schedule.size() && schedule[nextPoint].sample < position + numSamples
                                 ? static_cast<int> (schedule[nextPoint].sample - position)
                                 : numSamples;
            // Refers to part of block without copying, so the results of all pieces end up side by
            // side in block.
            juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), numChannels, done, end - done);
            processor.processBlock (piece, midi);
            done = end;
        }

        report.output.add (block, numSamples);
        audioOutput.write (block, numSamples);
        // Advanced before the side outputs are called, so that the time they get is the end of the
        // block and not its start.
        position += numSamples;

        // Read once after the last piece: a block split by automation still gives one set of
        // values.
        const auto meters = processor.getAnalysisMeters();

        for (const auto& side : sideOutputs)
            side->blockRendered (block, numSamples, static_cast<double> (position) / sampleRate, meters);

        if (callbacks.progress != nullptr)
            callbacks.progress (position, total, sampleRate);
    }

    processor.releaseResources();
    report.finalMeters = processor.getAnalysisMeters();
}
} // namespace

//==============================================================================
void SignalLevels::add (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);
        // Kept per channel so that a bad sample in one channel does not undo the levels already
        // taken from another.
        const auto peakBefore = peak;
        const auto sumBefore = sumOfSquares;

        // A non-finite sample makes the sum non-finite: the plain loop serves every block that has
        // none, and only a block that has one is gone through again, sample by sample.
        for (int i = 0; i < numSamples; ++i)
        {
            peak = juce::jmax (peak, std::abs (samples[i]));
            sumOfSquares += static_cast<double> (samples[i]) * samples[i];
        }

        // The square of the largest float is about 1e77, far below the limit of a double, so
        // finite samples do not overflow the sum. A non-finite result therefore points to a
        // non-finite sample.
        if (std::isfinite (sumOfSquares))
        {
            // Samples are counted per channel, so a stereo block of 512 adds 1024.
            count += numSamples;
            continue;
        }

        // The first pass has spoilt both values, so the second starts again from those before this
        // channel.
        peak = peakBefore;
        sumOfSquares = sumBefore;

        for (int i = 0; i < numSamples; ++i)
        {
            if (! std::isfinite (samples[i]))
            {
                ++nonFiniteCount;
                continue;
            }

            peak = juce::jmax (peak, std::abs (samples[i]));
            sumOfSquares += static_cast<double> (samples[i]) * samples[i];
            ++count;
        }
    }
}

double SignalLevels::peakDb() const noexcept
{
    // A peak of 0.5 gives about -6.02 dB. Silence is given as minus infinity without taking the
    // logarithm of zero.
    return peak > 0.0f ? 20.0 * std::log10 (static_cast<double> (peak)) : -std::numeric_limits<double>::infinity();
}

double SignalLevels::rmsDb() const noexcept
{
    // The factor is 10 because the mean is of squares and no root is taken: a full-scale sine has
    // a mean square of 0.5, about -3.01 dB. The count test guards the division when no finite
    // sample was seen.
    return sumOfSquares > 0.0 && count > 0 ? 10.0 * std::log10 (sumOfSquares / static_cast<double> (count))
                                           : -std::numeric_limits<double>::infinity();
}

//==============================================================================
void checkSettings (const RenderOptions& options)
{
    // Exists just to supply the parameter ranges. The notes and the automation points read below
    // are thrown away, since the checks matter here for what they throw. No input or output file
    // is touched.
    TessavoreAudioProcessor processor;
    juce::StringArray notes;
    checkParameterRequests (options.parameters, processor.parameterState, notes);

    if (options.automationFile.has_value())
        readAutomationFile (*options.automationFile);

    checkStartingState (options.startingState);
}

RenderReport renderFile (const RenderOptions& options, const RenderCallbacks& callbacks)
{
    RenderReport report;
    TessavoreAudioProcessor processor;

    checkParameterRequests (options.parameters, processor.parameterState, report.notes);
    const auto automation = options.automationFile.has_value() ? readAutomationFile (*options.automationFile) : std::vector<AutomationPoint> {};

    const auto input = openInputAudioFile (options.input);
    // Needs the open input, because times in seconds become sample positions only with its sample
    // rate.
    const auto schedule = options.automationFile.has_value() ? scheduleAutomation (automation, input.reader->sampleRate, quoted (*options.automationFile))
                                                             : std::vector<ScheduledPoint> {};
    const auto encoding = chooseOutputEncoding (options.output, input.sampleFormat, options);
    checkOutputs (options);

    // All settings before prepareToPlay, so that the parameter ramps start on the final values;
    // the automation's points at the start are settings too.
    applySettings (options, processor);
    // Taken before the points at sample 0 are applied, as automationTraces wants the values from
    // before the first point.
    const auto settingsBefore = currentParameters (processor.parameterState);
    const auto firstPointAfterStart = applyAutomationUpTo (schedule, 0, 0, processor.parameterState);

    auto& reader = *input.reader;
    report.inputFormat = reader.getFormatName() + (input.sampleFormat.has_value() ? ", " + input.sampleFormat->describe() : juce::String());
    report.outputFormat = encoding.describe();
    report.numChannels = static_cast<int> (reader.numChannels);
    report.sampleRate = reader.sampleRate;
    report.lengthInSamples = reader.lengthInSamples;
    // Read after the points at the start, so the report shows what the first sample is processed
    // with.
    report.parameters = currentParameters (processor.parameterState);

    if (! schedule.empty())
    {
        // The last sample has the index length - 1, so a point exactly at the length is never
        // reached: in a file of 48000 samples, a point at 48000 counts as unused.
        const auto unused = std::count_if (schedule.begin(), schedule.end(), [&] (const auto& point)
                                           { return point.sample >= report.lengthInSamples; });
        report.notes.add ("the automation moves parameters at " + juce::String (schedule.size()) + " points; the parameters above are the values at the start"
                          + (unused > 0 ? "; " + juce::String (unused) + " of the points lie after the end of the input" : juce::String()));
    }

    // Must come before renderBlocks, which prepares the processor for the layout set here.
    setChannelLayout (processor, report.numChannels);

    // Outputs go to temporary files; nothing shows under the final names until all succeeded.
    OutputAudioFile audioOutput (options.output, encoding, report.sampleRate, report.numChannels);
    const auto sideOutputs = createSideOutputs (options, report, automationTraces (schedule, settingsBefore, processor.parameterState, report.sampleRate));

    renderBlocks (processor, options.input, reader, audioOutput, sideOutputs, options.blockSize, schedule, firstPointAfterStart, callbacks, report);

    // Everything is finished before anything is committed, so a write error in a side output still
    // leaves the audio's final name untouched.
    audioOutput.finish();

    for (const auto& side : sideOutputs)
        side->finish();

    if (encoding.fallbackNote.isNotEmpty())
        report.notes.add (encoding.fallbackNote);

    // The processor plays each Inf or NaN input sample as silence; the levels leave them out.
    if (const auto replaced = report.input.nonFiniteCount; replaced > 0)
        report.notes.add (report.input.count == 0 ? "every input sample is NaN or infinite: the output is silence"
                                                  : juce::String (replaced) + (replaced == 1 ? " input sample was" : " input samples were")
                                                        + " NaN or infinite and played as silence; the input levels are of the other " + juce::String (report.input.count));

    if (audioOutput.getClippedSampleCount() > 0)
        report.notes.add (juce::String (audioOutput.getClippedSampleCount()) + " output samples exceeded full scale and were clipped in the "
                          + encoding.describe() + " output" + (encoding.formatName == formatNames::wav ? " (use --bit-depth 32f to keep them)" : ""));

    // As an output depth, 32 bits means float, because --bit-depth offers 32f and no 32-bit
    // integer. The note tells the user that the sample type changed though the size did not.
    if (input.sampleFormat.has_value() && input.sampleFormat->bitsPerSample == 32 && ! input.sampleFormat->isFloat
        && encoding.sampleFormat.has_value() && encoding.sampleFormat->bitsPerSample == 32)
        report.notes.add ("the 32-bit integer input is written as 32-bit float");

    // Commit last, and the audio last of all: it is the output that matters most.
    if (options.saveStateFile.has_value())
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        saveState (blob, *options.saveStateFile, options.overwrite);
    }

    // The overwrite choice is passed on again because a file may have appeared at the path since
    // checkOutputs looked.
    for (const auto& side : sideOutputs)
        side->commit (options.overwrite);

    audioOutput.commit (options.overwrite);
    return report;
}

//==============================================================================
juce::String describe (const RenderReport& report)
{
    // The fixed width of seven characters lines up the input and output rows, which are printed
    // one below the other.
    const auto levels = [] (const SignalLevels& l)
    {
        return juce::String::formatted ("peak %7.2f dBFS   RMS %7.2f dBFS", l.peakDb(), l.rmsDb());
    };

    juce::String text;
    // The length is shown with three decimals: 72000 samples at 48000 Hz print as 1.500 s.
    text << "format      " << report.inputFormat << " -> " << report.outputFormat << "; " << (report.numChannels == 1 ? "mono" : "stereo")
         << ", " << formatNumber (report.sampleRate) << " Hz, " << juce::String (static_cast<double> (report.lengthInSamples) / report.sampleRate, 3)
         << " s\n";

    text << "parameters  " << describeParameters (report.parameters);
    text << "\ninput       " << levels (report.input) << "\n";
    text << "output      " << levels (report.output) << "\n";

    // The level readouts on one line, the gain readouts on the next.
    constexpr size_t levelReadouts = 4;
    text << "analysis at the end (dB):\n";

    for (size_t i = 0; i < engine::meters.size(); ++i)
    {
        const auto& meter = engine::meters[i];
        // The first readout of each line is indented by two spaces and the others are set apart by
        // three. A line ends after index 3 and after the last readout, so the split depends on
        // engine::meters listing its four level values first.
        text << (i == 0 || i == levelReadouts ? "  " : "   ")
             << juce::String::formatted ("%s %.2f", meter.summary, (double) (report.finalMeters.*meter.value))
             << (i + 1 == levelReadouts || i + 1 == engine::meters.size() ? "\n" : "");
    }

    for (const auto& note : report.notes)
        text << "note: " << note << "\n";

    return text;
}
} // namespace tessavore::render
