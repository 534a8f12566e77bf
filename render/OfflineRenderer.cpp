/*
 * Renders one audio file through the plug-in's processor, block by block, and gathers levels,
 * meters and notes into a report. renderFile first checks options, input and output paths, then
 * applies the settings, renders into temporary files, reads the audio back to verify it, and
 * commits the files at the end. Problems are thrown as RenderFailure, so one that occurs during
 * rendering leaves before the first commit. describe() turns the finished report into text.
 */
#include "OfflineRenderer.h"

#include "InputAudioFile.h"
#include "PendingOutputFile.h"
#include "PresetFile.h"
#include "StateFile.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace tessavore::render
{
namespace
{
juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

juce::String formatNumber (double value)
{
    // %g keeps six significant digits and drops trailing zeros: 48000.0 prints as 48000, 0.50 as
    // 0.5.
    return juce::String::formatted ("%g", value);
}

juce::String describeSampleFormat (int bitsPerSample, bool isFloat)
{
    return juce::String (bitsPerSample) + "-bit" + (isFloat ? " float" : "");
}

//==============================================================================
/** Refuses values outside a parameter's range; notes values that the parameter's step will round. */
void checkParameterRequests (const std::vector<ParameterRequest>& requests,
                             const juce::AudioProcessorValueTreeState& parameters,
                             juce::StringArray& notes)
{
    for (const auto& request : requests)
    {
        // The ids must exist in the processor's state tree; the assertion states that
        // precondition.
        const auto* parameter = parameters.getParameter (request.parameterId);
        jassert (parameter != nullptr);
        const auto& range = parameter->getNormalisableRange();

        // Both ends of the range are allowed.
        if (request.value < range.start || request.value > range.end)
            throw RenderFailure { ExitCode::parameterOutOfRange,
                                  request.option + " " + formatNumber (request.value) + " is out of range: "
                                      + parameter->getName (64) + " takes " + formatNumber (range.start) + " to "
                                      + formatNumber (range.end) + (parameter->getLabel().isNotEmpty() ? " " + parameter->getLabel() : juce::String()) };

        const auto snapped = range.snapToLegalValue (request.value);

        // Only a note is made; the request itself stays as it is. An interval of 0 means a
        // continuous parameter. The tolerance of a thousandth of a step hides float noise: with a
        // range from 0 in steps of 0.5, a request of 1.3 snaps to 1.5, and the difference of 0.2
        // is far above 0.0005, so it is noted.
        if (range.interval > 0.0f && std::abs (snapped - request.value) > range.interval * 1.0e-3f)
            notes.add (request.option + " " + formatNumber (request.value) + " rounds to " + formatNumber (snapped)
                       + " (the parameter moves in steps of " + formatNumber (range.interval) + ")");
    }
}

// Expects requests that checkParameterRequests has passed: convertTo0to1 clamps to the range, so
// an excessive value would otherwise be changed without a message.
void applyParameterRequests (const std::vector<ParameterRequest>& requests, juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto& request : requests)
    {
        auto* parameter = parameters.getParameter (request.parameterId);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (request.value));
    }
}

/** The plain values as the engine will read them. */
std::vector<AppliedParameter> currentParameters (juce::AudioProcessorValueTreeState& parameters)
{
    std::vector<AppliedParameter> result;

    // This order is also the order in which describe() prints the parameters.
    for (const auto* id : { ParameterIds::frequency, ParameterIds::q, ParameterIds::parallelAmount, ParameterIds::saturation })
    {
        const auto* parameter = parameters.getParameter (id);
        result.push_back ({ parameter->getName (64), parameters.getRawParameterValue (id)->load(), parameter->getLabel() });
    }

    return result;
}

//==============================================================================
int chooseOutputBits (const RenderOptions& options, const juce::AudioFormatReader& reader, juce::AudioFormat& format)
{
    // Without --bit-depth the output keeps the input's depth. An explicit choice replaces it, with
    // 32 standing for float.
    auto bits = static_cast<int> (reader.bitsPerSample);

    if (options.sampleFormat.has_value())
        bits = *options.sampleFormat == OutputSampleFormat::int16 ? 16 : (*options.sampleFormat == OutputSampleFormat::int24 ? 24 : 32);

    // The format has the last word: --bit-depth 32f works for WAV, but AIFF offers no 32-bit depth
    // in JUCE and ends in the failure below.
    if (format.getPossibleBitDepths().contains (bits))
        return bits;

    const auto requested = options.sampleFormat.has_value() ? "--bit-depth " + juce::String (bits == 32 ? "32f" : juce::String (bits))
                                                            : "the input's " + describeSampleFormat (bits, reader.usesFloatingPointData);
    throw RenderFailure { ExitCode::usage, requested + " cannot be written as " + format.getFormatName() + "; choose --bit-depth 16 or 24" };
}

//==============================================================================
/** Same file, also through symbolic links, "..", or hard links. */
bool isSameFile (const juce::File& a, const juce::File& b)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path pathA (a.getFullPathName().toStdString());
    const fs::path pathB (b.getFullPathName().toStdString());

    // equivalent() compares the files themselves and so sees through hard links, but it needs both
    // to exist.
    if (fs::exists (pathA, error) && fs::exists (pathB, error) && fs::equivalent (pathA, pathB, error))
        return true;

    // An output often does not exist yet. weakly_canonical resolves the part of the path that does
    // and tidies the rest, so "out/../a.wav" and "a.wav" still compare equal.
    const auto canonicalA = fs::weakly_canonical (pathA, error);
    const auto canonicalB = fs::weakly_canonical (pathB, error);
    return ! error && canonicalA == canonicalB;
}

// An output path with the name the user knows it by, so that messages can point to the argument at
// fault.
struct NamedOutput
{
    juce::String role;
    juce::File file;
};

// Runs before rendering starts, so a refused path costs no rendering time.
void checkOutputs (const RenderOptions& options)
{
    std::vector<NamedOutput> outputs { { "OUTPUT", options.output } };

    if (options.metersFile.has_value())
        outputs.push_back ({ "--meters", *options.metersFile });

    if (options.saveStateFile.has_value())
        outputs.push_back ({ "--save-state", *options.saveStateFile });

    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const auto& [role, file] = outputs[i];

        // Tested ahead of the overwrite rule, so that --overwrite cannot allow the input to be
        // replaced by its own rendering.
        if (isSameFile (file, options.input))
            throw RenderFailure { ExitCode::outputRefused, role + " " + quoted (file) + " is the input file; choose another path" };

        if (file.isDirectory())
            throw RenderFailure { ExitCode::outputRefused, role + " " + quoted (file) + " is a folder; expected a file path" };

        // Looking back at earlier entries covers each pair once: with three outputs, 1 against 0,
        // then 2 against 0 and 1.
        for (size_t j = 0; j < i; ++j)
            if (isSameFile (file, outputs[j].file))
                throw RenderFailure { ExitCode::outputRefused, role + " and " + outputs[j].role + " are the same file " + quoted (file) + "; give each its own path" };

        // The same flag is passed again at commit; testing it here reports an existing file before
        // the work is done.
        if (file.exists() && ! options.overwrite)
            throw RenderFailure { ExitCode::outputRefused, role + " " + quoted (file) + " already exists; pass --overwrite to replace it" };
    }
}

void checkOutputExtension (const juce::File& output, juce::AudioFormat& format)
{
    const auto extensions = format.getFileExtensions();

    // The second argument ignores case, so ".WAV" is accepted for a WAV input.
    if (! extensions.contains (output.getFileExtension(), true))
        throw RenderFailure { ExitCode::usage,
                              "OUTPUT " + quoted (output) + " must end in " + extensions.joinIntoString (" or ")
                                  + ": the output keeps the input's format (" + format.getFormatName() + ")" };
}

//==============================================================================
class MetersCsv
{
public:
    // Opens the temporary file and writes the header row at once, so even an empty input leaves a
    // CSV with its column names.
    explicit MetersCsv (const juce::File& target)
        : pending (target),
          stream (pending.getTemporaryFile())
    {
        if (! stream.openedOk())
            throw RenderFailure { ExitCode::writeFailed, "cannot write the meters file " + quoted (target) };

        stream << meterColumnNames().joinIntoString (",") << "\n";
    }

    void addRow (double seconds, const AnalysisMeters& m)
    {
        // Ten values in the order of meterColumnNames(): the time, then nine meters. A column
        // added in one place must be added in the other at the same position.
        stream << juce::String::formatted ("%.6f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f\n",
                                           seconds,
                                           (double) m.detectorDb,
                                           (double) m.envelopeDb,
                                           (double) m.averageDb,
                                           (double) m.thresholdDb,
                                           (double) m.targetGainReductionDb,
                                           (double) m.gainReductionDb,
                                           (double) m.makeupDb,
                                           (double) m.wetGainDb,
                                           (double) m.saturationDriveDb);
    }

    /** Flushes and closes the temporary file; the rename happens in commit(). */
    void finish()
    {
        stream.flush();

        // Rows are buffered and addRow does not look at the status, so a write error may first
        // show after the flush.
        if (stream.getStatus().failed())
            throw RenderFailure { ExitCode::writeFailed, "cannot write the meters file " + quoted (pending.getTarget()) + ": " + stream.getStatus().getErrorMessage() };
    }

    // Public because renderFile commits it itself, after finish() and once the audio has been
    // verified.
    PendingOutputFile pending;

private:
    // Declared after `pending`, because it is opened on that object's temporary path; destruction
    // runs in reverse, so the stream closes before `pending` goes.
    juce::FileOutputStream stream;
};

/** A finished file must read back with the length and layout that was written. */
void verifyWrittenAudio (const juce::File& file, juce::AudioFormat& format, int numChannels, juce::int64 lengthInSamples, int bitsPerSample)
{
    // The reader takes over the raw stream, and `true` has it deleted if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    // The smallest size the sample data can take: 48000 frames of 24-bit stereo need 48000 * 2 * 3
    // = 288000 bytes. The product is computed in 64 bits because the length comes first.
    const auto minimumBytes = lengthInSamples * numChannels * (bitsPerSample / 8);

    // The header alone is not proof, since it can state the full length over missing data; the
    // size test catches that.
    if (reader == nullptr || reader->lengthInSamples != lengthInSamples || static_cast<int> (reader->numChannels) != numChannels
        || file.getSize() < minimumBytes)
        throw RenderFailure { ExitCode::writeFailed, "the output could not be written completely (disk full?)" };
}
} // namespace

//==============================================================================
void SignalLevels::add (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            peak = juce::jmax (peak, std::abs (samples[i]));
            // Summed in double, as a long file adds up millions of small squares that a float
            // total would start to lose.
            sumOfSquares += static_cast<double> (samples[i]) * samples[i];
        }
    }

    // Counts samples over all channels: 512 stereo frames add 1024. The RMS is therefore one
    // figure for the channels together.
    count += static_cast<juce::int64> (numSamples) * buffer.getNumChannels();
}

double SignalLevels::peakDb() const noexcept
{
    // Full scale, 1.0, gives 0 dB and 0.5 about -6.02 dB. Silence gives minus infinity.
    return peak > 0.0f ? 20.0 * std::log10 (static_cast<double> (peak)) : -std::numeric_limits<double>::infinity();
}

double SignalLevels::rmsDb() const noexcept
{
    // The factor is 10, not 20, because the mean is of squares: a steady 0.5 has a mean square of
    // 0.25, which gives -6.02 dB, the same as its peak. Having no samples counts as silence.
    return sumOfSquares > 0.0 && count > 0 ? 10.0 * std::log10 (sumOfSquares / static_cast<double> (count))
                                           : -std::numeric_limits<double>::infinity();
}

juce::StringArray meterColumnNames()
{
    // The header of the meters file; the order has to match the values written by
    // MetersCsv::addRow.
    return { "time_s",
             "detector_db",
             "envelope_db",
             "average_db",
             "threshold_db",
             "target_gain_reduction_db",
             "gain_reduction_db",
             "makeup_db",
             "wet_gain_db",
             "saturation_drive_db" };
}

//==============================================================================
RenderReport renderFile (const RenderOptions& options, const RenderCallbacks& callbacks)
{
    RenderReport report;
    TessavoreAudioProcessor processor;

    // Uses a fresh processor for its ranges alone, so a bad value is reported before the input is
    // even opened.
    checkParameterRequests (options.parameters, processor.parameterState, report.notes);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // `format` refers to an object inside `formats`, which therefore has to live until the output
    // has been verified.
    const auto [reader, format] = openInputAudioFile (options.input, formats);
    checkOutputExtension (options.output, format);
    const auto outputBits = chooseOutputBits (options, *reader, format);
    checkOutputs (options);

    // Settings: the saved state first, then the options on top of it, all before prepareToPlay
    // so that the parameter ramps start on the final values.
    if (options.stateFile.has_value() || options.presetFile.has_value())
    {
        // A preset file takes precedence if both are given, and the state file is then not read.
        const auto blob = options.presetFile.has_value() ? loadPresetState (*options.presetFile, processor.parameterState)
                                                         : loadCheckedState (*options.stateFile, processor.parameterState);
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    }

    applyParameterRequests (options.parameters, processor.parameterState);

    const auto numChannels = static_cast<int> (reader->numChannels);
    const auto sampleRate = reader->sampleRate;
    const auto blockSize = options.blockSize;

    report.formatName = format.getFormatName();
    report.numChannels = numChannels;
    report.sampleRate = sampleRate;
    report.lengthInSamples = reader->lengthInSamples;
    report.inputSampleFormat = describeSampleFormat (static_cast<int> (reader->bitsPerSample), reader->usesFloatingPointData);
    report.outputSampleFormat = describeSampleFormat (outputBits, outputBits == 32);
    // Read back after the settings are in, so the report shows the values in effect, rounding
    // included, and not those asked for.
    report.parameters = currentParameters (processor.parameterState);

    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);

    // The layout has to be settled before prepareToPlay, which sets the processor up for it.
    if (! processor.setBusesLayout (layout))
        throw RenderFailure { ExitCode::internalError, "the processor refused a " + channelSet.getDescription() + " layout" };

    // Outputs go to temporary files; nothing shows under the final names until all succeeded.
    PendingOutputFile audioOutput (options.output);
    // Stays null when no meters were asked for. It lives outside the block below because its
    // commit comes after the audio has been verified.
    std::unique_ptr<MetersCsv> meters;

    if (options.metersFile.has_value())
        meters = std::make_unique<MetersCsv> (*options.metersFile);

    {
        auto stream = audioOutput.getTemporaryFile().createOutputStream();

        if (stream == nullptr)
            throw RenderFailure { ExitCode::writeFailed, "cannot write OUTPUT " + quoted (options.output) };

        // When no writer can be made, the stream still belongs to the caller, so `stream` keeps it
        // until the null check has passed.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels), outputBits, {}, 0));

        if (writer == nullptr)
            throw RenderFailure { ExitCode::writeFailed, "cannot write " + format.getFormatName() + " at " + formatNumber (sampleRate) + " Hz, " + report.outputSampleFormat };

        stream.release(); // now owned by the writer

        processor.setNonRealtime (true);
        // prepareToPlay does not store these details in the JUCE base class; this call does, so
        // that getSampleRate() and getBlockSize() answer correctly.
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        // Allocated once at full size; `block` below refers to this memory without copying.
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        const auto total = reader->lengthInSamples;

        // An input of length 0 skips the loop and produces an audio file with no samples.
        for (juce::int64 position = 0; position < total;)
        {
            // Asked once per block, so a stop takes effect at the next block boundary. The
            // exception leaves before the first commit.
            if (callbacks.shouldStop != nullptr && callbacks.shouldStop())
                throw RenderFailure { ExitCode::interrupted, "interrupted; no output was written" };

            // With 1000 samples and a block size of 512, the passes take 512 and then 488.
            const auto numSamples = static_cast<int> (std::min<juce::int64> (blockSize, total - position));

            // The last block may be shorter, as a host's can be.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, numSamples);

            // The last two flags select the left and right channels of the file; a mono file has
            // no right one to fetch.
            if (! reader->read (&block, 0, numSamples, position, true, numChannels > 1))
                throw RenderFailure { ExitCode::unreadableInput, "INPUT " + quoted (options.input) + " could not be read past sample " + juce::String (position) };

            // Processing happens in place, so the input has to be measured before processBlock
            // replaces it and the output after.
            report.input.add (block, numSamples);
            processor.processBlock (block, midi);
            report.output.add (block, numSamples);

            // Integer formats cannot hold values beyond full scale, while 32-bit float keeps them.
            // Samples are counted per channel, and exactly 1.0 does not count.
            if (outputBits != 32)
                for (int channel = 0; channel < numChannels; ++channel)
                    for (int i = 0; i < numSamples; ++i)
                        if (std::abs (block.getSample (channel, i)) > 1.0f)
                            ++report.clippedOutputSamples;

            if (! writer->writeFromAudioSampleBuffer (block, 0, numSamples))
                throw RenderFailure { ExitCode::writeFailed, "cannot write OUTPUT " + quoted (options.output) + " (disk full?)" };

            position += numSamples;

            // The position has already moved on, so a row carries the time at the end of its
            // block: the first 512 samples at 48000 Hz give 0.010667 s.
            if (meters != nullptr)
                meters->addRow (static_cast<double> (position) / sampleRate, processor.getAnalysisMeters());

            if (callbacks.progress != nullptr)
                callbacks.progress (position, total, sampleRate);
        }

        processor.releaseResources();
        report.finalMeters = processor.getAnalysisMeters();
    } // the writer completes the file's header here

    // Has to come after the block above: until the writer is destroyed, the header may not yet
    // state the final length.
    verifyWrittenAudio (audioOutput.getTemporaryFile(), format, numChannels, report.lengthInSamples, outputBits);

    // Done before the first commit, so a meters file that failed to write stops the run while the
    // final names are still untouched.
    if (meters != nullptr)
        meters->finish();

    if (report.clippedOutputSamples > 0)
        report.notes.add (juce::String (report.clippedOutputSamples) + " output samples exceeded full scale and were clipped in the "
                          + report.outputSampleFormat + " file (use --bit-depth 32f to keep them)");

    // A 32-bit float has 24 significant bits, so the lowest bits of such integer samples can be
    // lost; the user is told.
    if (reader->bitsPerSample == 32 && ! reader->usesFloatingPointData && outputBits == 32)
        report.notes.add ("the 32-bit integer input is written as 32-bit float");

    // Commit last, and the audio last of all: it is the output that matters most.
    if (options.saveStateFile.has_value())
    {
        // Taken after the render, from the same processor, so it reflects the saved state and the
        // options laid over it.
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        // The first of the commits: if it throws, neither the meters nor the audio appear under
        // their final names. A later failure does not undo it.
        saveState (blob, *options.saveStateFile, options.overwrite);
    }

    if (meters != nullptr)
        meters->pending.commit (options.overwrite);

    audioOutput.commit (options.overwrite);
    return report;
}

//==============================================================================
juce::String describe (const RenderReport& report)
{
    const auto levels = [] (const SignalLevels& l)
    {
        // The fixed width lines up the input and output rows; silence prints as -inf.
        return juce::String::formatted ("peak %7.2f dBFS   RMS %7.2f dBFS", l.peakDb(), l.rmsDb());
    };

    juce::String text;
    // The division relies on openInputAudioFile having refused a sample rate of zero. 96000
    // samples at 48000 Hz print as 2.000 s.
    text << "format      " << report.formatName << ", " << (report.numChannels == 1 ? "mono" : "stereo") << ", "
         << formatNumber (report.sampleRate) << " Hz, " << juce::String (static_cast<double> (report.lengthInSamples) / report.sampleRate, 3)
         << " s; " << report.inputSampleFormat << " in, " << report.outputSampleFormat << " out\n";

    text << "parameters  ";

    for (size_t i = 0; i < report.parameters.size(); ++i)
    {
        const auto& p = report.parameters[i];
        // The unit is left out, along with its space, for a parameter without a label.
        text << (i > 0 ? ", " : "") << p.name << " " << formatNumber (p.value) << (p.label.isNotEmpty() ? " " + p.label : juce::String());
    }

    text << "\ninput       " << levels (report.input) << "\n";
    text << "output      " << levels (report.output) << "\n";

    // These are the values after the last block, not an average over the file.
    const auto& m = report.finalMeters;
    text << "analysis at the end (dB):\n"
         << juce::String::formatted ("  detector %.2f   envelope %.2f   average %.2f   threshold %.2f\n", m.detectorDb, m.envelopeDb, m.averageDb, m.thresholdDb)
         << juce::String::formatted ("  target GR %.2f   GR %.2f   makeup %.2f   wet gain %.2f   saturation drive %.2f\n",
                                     m.targetGainReductionDb,
                                     m.gainReductionDb,
                                     m.makeupDb,
                                     m.wetGainDb,
                                     m.saturationDriveDb);

    // Notes appear in the order they arose: rounded parameters first, then clipping, then the
    // change from integer to float.
    for (const auto& note : report.notes)
        text << "note: " << note << "\n";

    return text;
}
} // namespace tessavore::render
