/*
 * Runs a block of audio through a band-pass, a level detector with programme-dependent dynamics,
 * and a saturating wet path mixed with the input, in chunks handed to vector kernels. Each chunk's
 * input is staged in scratch arrays while the output goes to the caller's buffer, so a chunk that
 * overflows can be rolled back and redone one sample at a time. Filter, dynamics and ramp state
 * carries over from chunk to chunk, which makes their order matter. Readouts gathered on the way
 * are merged and published once per block through atomic slots. prepare must come before process,
 * since it sets the rate-dependent coefficients.
 */
#include "TessavoreEngine.h"

#include "StageFormulas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessavore::engine
{
namespace
{
using namespace tuning;

/** The one-pole coefficient of a time constant at `samplesPerMs` samples per millisecond. */
float onePoleCoefficient (float milliseconds, float samplesPerMs) noexcept
{
    // Multiplying by this once a sample takes a value to 1/e of itself after the time constant: 10
    // ms at 48 samples per ms gives exp (-1/480), about 0.9979.
    return std::exp (-1.0f / (milliseconds * samplesPerMs));
}

using formulas::softClip;

/** The wet gain's readout of a wet level in dB: the level itself, and the floor where the wet
    path stops. */
float wetGainDbOf (float wetLevelDb) noexcept
{
    // The jmax matters for a level that opens the path and yet lies under floorDb: it reads as
    // floorDb.
    return formulas::wetPathIsOpen (wetLevelDb) ? juce::jmax (floorDb, wetLevelDb) : floorDb;
}

/** The saturator's drive readout: 0 dB while it is off. */
float driveDbOf (float saturationPercent) noexcept
{
    // Percent becomes an amount from 0 to 1, and anything outside is clamped: 100 or more gives a
    // drive of 10, which reads as 20 dB.
    const auto amount = juce::jlimit (0.0f, 1.0f, saturationPercent / 100.0f);
    return formulas::saturationIsOn (amount) ? juce::Decibels::gainToDecibels (formulas::saturationDrive (amount), floorDb) : 0.0f;
}
} // namespace

//==============================================================================
void TessavoreEngine::Readouts::mergeLaterStretch (const Readouts& later) noexcept
{
    // Peaks take the larger of the two, while the last values are overwritten, so stretches must
    // be merged in the order they were played.
    detectorPeakDb = juce::jmax (detectorPeakDb, later.detectorPeakDb);
    gainReductionPeakDb = juce::jmax (gainReductionPeakDb, later.gainReductionPeakDb);
    lastTargetDb = later.lastTargetDb;
    lastWetLevelDb = later.lastWetLevelDb;
    lastSaturationPercent = later.lastSaturationPercent;
}

//==============================================================================
void TessavoreEngine::prepare (double sampleRate, int channels, const EngineParameters& current)
{
    jassert (std::isfinite (sampleRate) && sampleRate > 0.0);

    currentSampleRate = sampleRate;
    numChannels = juce::jlimit (1, 2, channels);

    // Below 40 kHz the 20 kHz top of the range would pass Nyquist and the filter would blow up.
    highestCutoffHz = juce::jmin (parameters::frequency.end, static_cast<float> (0.49 * currentSampleRate));

    // The dynamics' fixed time constants depend on the sample rate alone.
    samplesPerMs = static_cast<float> (currentSampleRate) * 0.001f;
    dynamicsCoefficients = { onePoleCoefficient (averageMs, samplesPerMs),
                             onePoleCoefficient (thresholdMs, samplesPerMs),
                             onePoleCoefficient (makeupMs, samplesPerMs),
                             onePoleCoefficient (gainReductionAttackMs, samplesPerMs) };

    // Each reset works out the ramp's length at the new rate but jumps to the old target; the
    // calls after it then jump to the present parameters, so playback starts with no glide.
    frequencySmoothed.reset (sampleRate, frequencyRampSeconds);
    qSmoothed.reset (sampleRate, qRampSeconds);
    saturationSmoothed.reset (sampleRate, saturationRampSeconds);
    frequencySmoothed.setCurrentAndTargetValue (current.frequency);
    qSmoothed.setCurrentAndTargetValue (current.q);
    saturationSmoothed.setCurrentAndTargetValue (current.saturation);

    // No cutoff within the parameter range equals -1, so the next chunk at rest works its
    // coefficients out anew. Without this, an unchanged cutoff would keep coefficients made for
    // the previous sample rate.
    restingCutoffHz = restingResonance = -1.0f;
    reset();
    storeAnalysisValues ({});
}

// Clears what the filters and the dynamics remember, but leaves the ramps and the tuned
// coefficients alone, so a restart in mid-block does not disturb a parameter's glide.
void TessavoreEngine::reset() noexcept
{
    leftBandPass = {};
    rightBandPass = {};

    dynamics = { floorDb, initialAverageDb, initialThresholdDb, 0.0f, 0.0f };
    previousDetectorDb = floorDb;
}

void TessavoreEngine::storeAnalysisValues (const AnalysisMeters& values) noexcept
{
    // Slot i belongs to meters[i], whose member pointer picks the field; getAnalysisMeters walks
    // the same table, so the two agree on the order. The stores are relaxed and separate, so a
    // reader on another thread may get some values from one block and some from the next.
    for (size_t i = 0; i < meters.size(); ++i)
        analysisSlots[i].store (values.*meters[i].value, std::memory_order_relaxed);
}

AnalysisMeters TessavoreEngine::getAnalysisMeters() const noexcept
{
    AnalysisMeters values;

    for (size_t i = 0; i < meters.size(); ++i)
        values.*meters[i].value = analysisSlots[i].load (std::memory_order_relaxed);

    return values;
}

//==============================================================================
void TessavoreEngine::process (float* left, float* right, int numSamples, const EngineParameters& parameters) noexcept
{
    // An empty block returns before anything is touched: the ramps keep their targets and the
    // meters their last values.
    if (numSamples <= 0 || numChannels < 1)
        return;

    const juce::ScopedNoDenormals noDenormals;

    frequencySmoothed.setTargetValue (parameters.frequency);
    qSmoothed.setTargetValue (parameters.q);
    saturationSmoothed.setTargetValue (parameters.saturation);
    // Unlike the three parameters above, the mix has no ramp: it is clamped and then holds for the
    // whole block, 50 percent as 0.5.
    mix = juce::jlimit (0.0f, 1.0f, parameters.parallelAmount / 100.0f);

    if (numChannels < 2)
        right = nullptr;

    stereo = right != nullptr;

    Readouts readouts;

    // The last chunk takes whatever is left over. State carries from one chunk to the next, so
    // they must run in order.
    for (int start = 0; start < numSamples; start += chunkSize)
        processChunkSafely (left + start, right != nullptr ? right + start : nullptr, juce::jmin (chunkSize, numSamples - start), readouts);

    publish (readouts);
}

void TessavoreEngine::processChunkSafely (float* left, float* right, int numSamples, Readouts& readouts) noexcept
{
    // The input is staged in the scratch arrays, from which the careful way can start again; the
    // output goes straight to the caller's buffer. Inf or NaN in the input, or a sum so large
    // that it overflows: the chunk is looked at sample by sample.
    const auto inputSum = vector->stageInput (left, right, inputLeft.data(), right != nullptr ? inputRight.data() : nullptr, numSamples);

    // A single Inf or NaN makes the whole sum non-finite, so one test covers the chunk. Finite
    // samples whose sum overflows also fail it; the loop below then finds nothing to cut at and
    // processes the chunk as one stretch without a reset.
    if (std::isfinite (inputSum))
    {
        processStaged (left, right, numSamples, readouts);
        return;
    }

    // Each Inf or NaN sample plays as silence, and the engine starts afresh from it: the chunk is
    // cut there, and each stretch from one such sample to the next goes the vector way. The
    // caller's samples past the stretch at hand are still its input.
    const auto isFiniteAt = [left, right] (int i)
    { return std::isfinite (left[i]) && (right == nullptr || std::isfinite (right[i])); };

    // With 8 samples and a NaN at index 3, the stretches are 0 to 2 and 3 to 7, with a reset
    // before the second. Two bad samples in a row give the first a stretch of its own.
    for (int start = 0; start < numSamples;)
    {
        const auto startsAfresh = ! isFiniteAt (start);
        auto end = start + 1;

        while (end < numSamples && isFiniteAt (end))
            ++end;

        if (startsAfresh)
        {
            // Only the channel that holds the bad value is silenced; the other keeps its sample,
            // though the reset below clears the state of both.
            left[start] = std::isfinite (left[start]) ? left[start] : 0.0f;

            if (right != nullptr)
                right[start] = std::isfinite (right[start]) ? right[start] : 0.0f;

            reset();
        }

        const auto bytes = static_cast<size_t> (end - start) * sizeof (float);
        // processStaged reads its input from the start of the scratch arrays, so each stretch is
        // copied to index 0, over what was staged there before.
        std::memcpy (inputLeft.data(), left + start, bytes);

        if (right != nullptr)
            std::memcpy (inputRight.data(), right + start, bytes);

        processStaged (left + start, right != nullptr ? right + start : nullptr, end - start, readouts);
        start = end;
    }
}

void TessavoreEngine::processStaged (float* left, float* right, int numSamples, Readouts& readouts) noexcept
{
    // Taken before processChunk, which moves the filters, the dynamics and the ramps on; the rerun
    // below has to start from the same point.
    const auto saved = saveRecursions();
    float outputSum = 0.0f;
    const auto stretchReadouts = processChunk (numSamples, left, right, outputSum);

    if (! (std::isfinite (outputSum) && recursionsAreFinite()))
    {
        // Something overflowed on the way: redo the stretch, watching every sample.
        restoreRecursions (saved);
        // The failed pass has already written to left and right, but the staged input is still
        // whole, and the rerun reads only that.
        processSampleBySample (left, right, numSamples, readouts);
        return;
    }

    // Merged only once the stretch is accepted, so a pass that overflowed leaves no trace in the
    // meters.
    readouts.mergeLaterStretch (stretchReadouts);
}

void TessavoreEngine::processSampleBySample (float* left, float* right, int numSamples, Readouts& readouts) noexcept
{
    // The stretch's input is in inputLeft/inputRight, every sample finite; each sample in turn is
    // staged on its own from the start of the scratch arrays (index 0 is free once sample 0 has
    // been read).
    for (int i = 0; i < numSamples; ++i)
    {
        // Both samples are read before slot 0 is overwritten. Later inputs sit at higher indices,
        // so staging at 0 does not disturb them.
        const auto x = inputLeft[static_cast<size_t> (i)];
        const auto y = right != nullptr ? inputRight[static_cast<size_t> (i)] : 0.0f;
        inputLeft[0] = x;
        inputRight[0] = y;
        // In mono processChunk gets no right output, so this zero is what the finiteness test
        // below reads.
        outputRight[0] = 0.0f;
        float outputSum = 0.0f;
        // A chunk of one sample moves the state and the ramps on by exactly one step, so
        // successive calls continue one another.
        const auto sampleReadouts = processChunk (1, outputLeft.data(), stereo ? outputRight.data() : nullptr, outputSum);

        if (std::isfinite (outputLeft[0]) && std::isfinite (outputRight[0]) && recursionsAreFinite())
        {
            left[i] = outputLeft[0];

            if (right != nullptr)
                right[i] = outputRight[0];

            readouts.mergeLaterStretch (sampleReadouts);
        }
        else
        {
            // Finite input so large that the band overflowed: this sample passes dry, and the
            // engine starts afresh from the next one.
            reset();
            // The dry sample still goes through the soft clip, which bounds even a huge finite
            // input to 1 / the ceiling. The ramps have already stepped past this sample and are
            // not wound back.
            left[i] = softClip (x);

            if (right != nullptr)
                right[i] = softClip (y);

            // The block's peaks so far survive, while the last values return to their defaults, in
            // keeping with the state that was just reset.
            Readouts fresh;
            fresh.detectorPeakDb = readouts.detectorPeakDb;
            fresh.gainReductionPeakDb = readouts.gainReductionPeakDb;
            readouts = fresh;
        }
    }
}

// Runs the stages on the staged input in a fixed order, each reading arrays that an earlier one
// filled: tuning, band-pass, levels, programme coefficients, dynamics, then the wet path. Needs at
// least one sample, because the last index is numSamples - 1.
TessavoreEngine::Readouts TessavoreEngine::processChunk (int numSamples, float* left, float* right, float& outputSum) noexcept
{
    Readouts readouts;
    const auto last = static_cast<size_t> (numSamples - 1);

    advanceRampsAndTune (numSamples);
    runBandPassFilters (numSamples);

    readouts.detectorPeakDb = vector->detectorLevelsDb (bandLeft.data(), stereo ? bandRight.data() : nullptr, levelDb.data(), numSamples);
    // previousDetectorDb is still the last level of the chunk before; it may be replaced only
    // after this call, as happens below.
    vector->programmeCoefficients (levelDb.data(),
                                   previousDetectorDb,
                                   samplesPerMs,
                                   envelopeAttack.data(),
                                   envelopeRelease.data(),
                                   gainReductionRelease.data(),
                                   numSamples);

    const DynamicsArrays dynamicsArrays { levelDb.data(), envelopeAttack.data(), envelopeRelease.data(), gainReductionRelease.data(), envelopeTrack.data(), thresholdTrack.data(), targetDb.data(), wetLevelDb.data() };
    readouts.gainReductionPeakDb = vector->dynamics (dynamicsArrays, numSamples, dynamics, dynamicsCoefficients);
    previousDetectorDb = levelDb[last];

    // Asked before fill(), which may finish the ramp and turn isSmoothing() false; asked later, a
    // ramp ending in this chunk would be passed on as a constant.
    const auto saturationRamps = saturationSmoothed.isSmoothing();

    if (saturationRamps)
        saturationSmoothed.fill (saturationPercent.data(), numSamples);

    const WetStageArrays wet { wetLevelDb.data(),
                               bandLeft.data(),
                               stereo ? bandRight.data() : nullptr,
                               saturationRamps ? saturationPercent.data() : nullptr,
                               saturationSmoothed.getTargetValue(),
                               mix,
                               inputLeft.data(),
                               stereo ? inputRight.data() : nullptr,
                               left,
                               right };
    outputSum = vector->wetPathAndOutput (wet, numSamples);

    readouts.lastTargetDb = targetDb[last];
    readouts.lastWetLevelDb = wetLevelDb[last];
    // The array holds this chunk's values only if the ramp filled it; otherwise it is left over
    // from an earlier one.
    readouts.lastSaturationPercent = saturationRamps ? saturationPercent[last] : saturationSmoothed.getTargetValue();
    return readouts;
}

//==============================================================================
BandPassRecursion TessavoreEngine::recursionFor (float cutoffHz, float resonance) const noexcept
{
    // The tangent in double precision, stored as float, as the state-variable filter has it.
    const auto g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffHz / currentSampleRate));
    const auto r2 = static_cast<float> (1.0 / resonance);
    // At a quarter of the sample rate g is tan (pi/4) = 1; with a resonance of 1, r2 is 1 as well,
    // so h is 1/3 and g + r2 is 2.
    const auto h = static_cast<float> (1.0 / (1.0 + r2 * g + g * g));
    return BandPassRecursion::of (g, g + r2, h);
}

float TessavoreEngine::limitedCutoffHz (float cutoffHz) const noexcept
{
    // The rate's own limit comes last and so wins: at 32 kHz it is 15680 Hz, and a request for 20
    // kHz ends there.
    return juce::jmin (juce::jlimit (parameters::frequency.start, parameters::frequency.end, cutoffHz), highestCutoffHz);
}

float TessavoreEngine::limitedResonance (float resonance) noexcept
{
    return juce::jlimit (parameters::q.start, parameters::q.end, resonance);
}

void TessavoreEngine::advanceRampsAndTune (int numSamples) noexcept
{
    // Kept as a member because runBandPassFilters must make the same choice afterwards, when
    // fill() may already have ended the ramps.
    rampsMoving = frequencySmoothed.isSmoothing() || qSmoothed.isSmoothing();

    if (! rampsMoving)
    {
        const auto cutoff = limitedCutoffHz (frequencySmoothed.getTargetValue());
        const auto resonance = limitedResonance (qSmoothed.getTargetValue());

        // The tangent and divisions are redone only when a limited value has changed or the stored
        // pair was marked stale with -1.
        if (! (juce::exactlyEqual (cutoff, restingCutoffHz) && juce::exactlyEqual (resonance, restingResonance)))
        {
            restingRecursion = recursionFor (cutoff, resonance);
            restingPair = pairOf (restingRecursion);
            restingCutoffHz = cutoff;
            restingResonance = resonance;
        }

        lastCutoffHz = cutoff;
        lastResonance = resonance;

        return;
    }

    // Moving: each sample's cutoff and Q, then its step, a vector at a time.
    frequencySmoothed.fill (rampCutoffsHz.data(), numSamples);
    // Both arrays are filled even if only one parameter moves; fill() writes the constant target
    // for the one at rest.
    qSmoothed.fill (rampResonances.data(), numSamples);

    const BandPassTuningLimits limits { juce::MathConstants<double>::pi / currentSampleRate,
                                        parameters::frequency.start,
                                        highestCutoffHz,
                                        parameters::q.start,
                                        parameters::q.end };
    vector->bandPassSteps (rampCutoffsHz.data(), rampResonances.data(), limits, { tunedG.data(), tunedGPlusR2.data(), tunedH.data() }, movingSteps(), numSamples);

    const auto last = static_cast<size_t> (numSamples - 1);
    lastCutoffHz = limitedCutoffHz (rampCutoffsHz[last]);
    lastResonance = limitedResonance (rampResonances[last]);
    restingCutoffHz = -1.0f; // the resting coefficients are stale now
}

BandPassSteps TessavoreEngine::movingSteps() noexcept
{
    // bandPassSteps writes through these pointers and bandPassMoving reads through them, so both
    // must get the arrays in this one order.
    return { stepCoefficients[0].data(), stepCoefficients[1].data(), stepCoefficients[2].data(), stepCoefficients[3].data(), stepCoefficients[4].data(), stepCoefficients[5].data() };
}

void TessavoreEngine::runBandPassFilters (int numSamples) noexcept
{
    const auto* right = stereo ? inputRight.data() : nullptr;
    auto* bandRightOut = stereo ? bandRight.data() : nullptr;

    // Both kernels are given the same filter states, so the sound carries on when a ramp starts or
    // ends between chunks.
    if (rampsMoving)
        vector->bandPassMoving (inputLeft.data(), right, bandLeft.data(), bandRightOut, numSamples, leftBandPass, rightBandPass, movingSteps());
    else
        vector->bandPassResting (inputLeft.data(), right, bandLeft.data(), bandRightOut, numSamples, leftBandPass, rightBandPass, restingPair, restingRecursion);
}

//==============================================================================
bool TessavoreEngine::recursionsAreFinite() const noexcept
{
    // x - x is 0 for every finite x and NaN for Inf and NaN: one test for all ten.
    auto check = 0.0;

    for (const auto value : { leftBandPass.s1, leftBandPass.s2, rightBandPass.s1, rightBandPass.s2 })
        check += value - value;

    for (const auto value : { dynamics.envelopeDb, dynamics.averageDb, previousDetectorDb, dynamics.gainReductionDb, dynamics.thresholdDb, dynamics.makeupDb })
        check += static_cast<double> (value - value);

    // Once a NaN enters the sum it stays, and NaN equals nothing, so one bad value is enough to
    // return false.
    return juce::exactlyEqual (check, 0.0);
}

TessavoreEngine::Recursions TessavoreEngine::saveRecursions() const noexcept
{
    // The ramps are saved too, since processChunk uses up their steps; without them a rerun would
    // start with the parameters already moved on.
    return { leftBandPass, rightBandPass, dynamics, previousDetectorDb, frequencySmoothed, qSmoothed, saturationSmoothed };
}

void TessavoreEngine::restoreRecursions (const Recursions& saved) noexcept
{
    leftBandPass = saved.left;
    rightBandPass = saved.right;
    dynamics = saved.dynamics;
    previousDetectorDb = saved.previousDetectorDb;
    frequencySmoothed = saved.frequency;
    qSmoothed = saved.q;
    saturationSmoothed = saved.saturation;
    // Drops the tuned resting coefficients as well, so a rerun works them out from the restored
    // ramps when it finds them at rest.
    restingCutoffHz = restingResonance = -1.0f;
}

void TessavoreEngine::publish (const Readouts& readouts) noexcept
{
    AnalysisMeters values;
    // The block's peaks are published beside the dynamics state as the block left it and values
    // from its last sample, so the fields do not all describe one instant.
    values.gainReductionDb = readouts.gainReductionPeakDb;
    values.detectorDb = readouts.detectorPeakDb;
    values.envelopeDb = dynamics.envelopeDb;
    values.averageDb = dynamics.averageDb;
    values.thresholdDb = dynamics.thresholdDb;
    values.targetGainReductionDb = readouts.lastTargetDb;
    values.makeupDb = dynamics.makeupDb;
    values.wetGainDb = wetGainDbOf (readouts.lastWetLevelDb);
    values.saturationDriveDb = driveDbOf (readouts.lastSaturationPercent);
    storeAnalysisValues (values);
}
} // namespace tessavore::engine
