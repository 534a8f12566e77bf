/*
 * Runs a parallel compressor on one band of a mono or stereo signal, in place and one sample at a
 * time. Each sample is band-passed, its level drives an envelope, a slow average and a threshold
 * trailing that average, and the resulting gain reduction and makeup scale the band. The band is
 * then saturated, mixed onto the input and soft-clipped. Both channels share one detector and one
 * gain, so the stereo balance of the band is kept. The decibel states carry over between blocks,
 * so prepare must run before the first process call.
 */
#include "ReferenceEngine.h"

namespace
{
constexpr float floorDb = -120.0f;
// Equals -160 dB, far under the floor, so it keeps the logarithm's argument above zero while
// silence still reads -120 dB.
constexpr float detectorOffset = 1.0e-8f;

// Sets only what changed, so the filter's coefficients are recomputed while a ramp moves and left
// alone once it has settled.
inline void tune (juce::dsp::StateVariableTPTFilter<float>& filter, float cutoffHz, float resonance) noexcept
{
    if (! juce::exactlyEqual (filter.getCutoffFrequency(), cutoffHz))
        filter.setCutoffFrequency (cutoffHz);

    if (! juce::exactlyEqual (filter.getResonance(), resonance))
        filter.setResonance (resonance);
}

// Moves state x towards target y, with c the share of the old state that is kept. With x = -60, y
// = -50 and c = 0.99 the result is -59.9.
inline float onePole (float x, float c, float y) noexcept
{
    return x * c + (1.0f - c) * y;
}

// Output stays within about 1.053 in size, the value of 1 / 0.95, and small sums pass almost
// unchanged.
inline float softClip (float sum) noexcept
{
    return std::tanh (sum * 0.95f) / 0.95f;
}
} // namespace

void ReferenceEngine::prepare (double sampleRate, int numChannels, const tessavore::engine::EngineParameters& current)
{
    currentSampleRate = sampleRate;
    preparedChannels = juce::jlimit (1, 2, numChannels);
    const juce::dsp::ProcessSpec spec { sampleRate, 512, static_cast<juce::uint32> (preparedChannels) };

    for (auto* filter : { &leftBandPass, &rightBandPass })
    {
        filter->reset();
        filter->setType (juce::dsp::StateVariableTPTFilterType::bandpass);
        filter->prepare (spec);
    }

    frequencySmoothed.reset (sampleRate, 0.025);
    qSmoothed.reset (sampleRate, 0.025);
    saturationSmoothed.reset (sampleRate, 0.03);
    // Jumps to the current values, so the first block starts on them instead of ramping towards
    // them.
    frequencySmoothed.setCurrentAndTargetValue (current.frequency);
    qSmoothed.setCurrentAndTargetValue (current.q);
    saturationSmoothed.setCurrentAndTargetValue (current.saturation);

    resetEngineState();
    meters = {};
}

// Serves both prepare and the recovery from non-finite samples inside process. It leaves the
// parameter ramps alone, so a recovery in mid-block does not disturb them.
void ReferenceEngine::resetEngineState() noexcept
{
    leftBandPass.reset();
    rightBandPass.reset();
    envelopeStateDb = -120.0f;
    averageStateDb = -60.0f;
    previousDetectorDb = -120.0f;
    gainReductionStateDb = 0.0f;
    thresholdStateDb = -24.0f;
    makeupStateDb = 0.0f;
}

void ReferenceEngine::process (float* left, float* right, int numSamples, const tessavore::engine::EngineParameters& parameters)
{
    const juce::ScopedNoDenormals noDenormals;

    // An empty block returns before the meters are written, so they keep the previous block's
    // readouts.
    if (numSamples <= 0)
        return;

    frequencySmoothed.setTargetValue (parameters.frequency);
    qSmoothed.setTargetValue (parameters.q);
    saturationSmoothed.setTargetValue (parameters.saturation);
    const auto mix = juce::jlimit (0.0f, 1.0f, parameters.parallelAmount / 100.0f);
    // The right filter was prepared with a second channel only in stereo, so a right pointer alone
    // is not enough to use it.
    const auto hasRight = preparedChannels >= 2 && right != nullptr;

    // Per-block dynamics coefficients.
    const auto samplesPerMs = static_cast<float> (currentSampleRate) * 0.001f;
    // After the given time about 37 % of the distance to a steady target remains. At 48 kHz, 1200
    // ms gives exp(-1 / 57600).
    const auto coefficientFor = [samplesPerMs] (float milliseconds) { return std::exp (-1.0f / (milliseconds * samplesPerMs)); };
    const auto averageCoefficient = coefficientFor (1200.0f);
    const auto thresholdCoefficient = coefficientFor (350.0f);
    const auto makeupCoefficient = coefficientFor (250.0f);
    const auto gainReductionAttackExponent = -1.0f / (4.0f * samplesPerMs);

    // Keeps the cutoff below half the sample rate, where the filter's tangent would blow up: 15680
    // Hz at a rate of 32 kHz.
    const auto cutoffLimit = juce::jmin (20000.0f, static_cast<float> (0.49 * currentSampleRate));

    auto gainReductionPeakDb = 0.0f;
    auto detectorPeakDb = floorDb;
    // Readouts of the block's last sample; its decibels are taken once, after the loop.
    auto lastTargetDb = 0.0f;
    auto lastWetGain = 1.0f;
    auto lastDrive = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // Ramps and band-pass filters.
        const auto frequency = juce::jmin (juce::jlimit (20.0f, 20000.0f, frequencySmoothed.getNextValue()), cutoffLimit);
        const auto q = juce::jlimit (0.2f, 12.0f, qSmoothed.getNextValue());

        tune (leftBandPass, frequency, q);

        if (hasRight)
            tune (rightBandPass, frequency, q);

        auto inputLeft = left[i];
        auto inputRight = hasRight ? right[i] : 0.0f;

        if (! (std::isfinite (inputLeft) && std::isfinite (inputRight)))
        {
            // Inf or NaN would poison the filters for good: it plays as silence, and the engine
            // starts afresh from this sample.
            inputLeft = std::isfinite (inputLeft) ? inputLeft : 0.0f;
            inputRight = std::isfinite (inputRight) ? inputRight : 0.0f;
            // Comes before the filters run, so the cleaned sample is the first to enter the
            // cleared state.
            resetEngineState();
        }

        const auto bandLeft = leftBandPass.processSample (0, inputLeft);
        const auto bandRight = hasRight ? rightBandPass.processSample (1, inputRight) : 0.0f;

        // Detector: the instantaneous level of this sample's band, in dB.
        const auto level = hasRight ? std::sqrt ((bandLeft * bandLeft + bandRight * bandRight) * 0.5f)
                                    : std::abs (bandLeft);
        const auto detector = juce::Decibels::gainToDecibels (level + detectorOffset, floorDb);

        // Programme-dependent envelope: fast moves get a quicker attack and a slower release.
        const auto change = detector - previousDetectorDb;
        // A rise of 10 dB since the last sample gives a 10 ms attack; a fall of 20 dB gives a 190
        // ms release.
        const auto attackMs = juce::jlimit (1.0f, 30.0f, 18.0f - 0.8f * change);
        const auto releaseMs = juce::jlimit (50.0f, 400.0f, 110.0f + 4.0f * std::abs (change));
        const auto envelopeMs = envelopeStateDb < detector ? attackMs : releaseMs;
        envelopeStateDb = onePole (envelopeStateDb, std::exp (-1.0f / (juce::jmax (envelopeMs, 0.1f) * samplesPerMs)), detector);
        previousDetectorDb = detector;

        // The threshold trails the long-term average by 8 dB.
        averageStateDb = onePole (averageStateDb, averageCoefficient, envelopeStateDb);
        thresholdStateDb = juce::jlimit (-54.0f, -8.0f, onePole (thresholdStateDb, thresholdCoefficient, averageStateDb - 8.0f));

        // Gain computer: the ratio grows with the overshoot, through a 6 dB soft knee.
        const auto overshoot = envelopeStateDb - thresholdStateDb;
        // At an overshoot of 0 dB the ratio is 4.6 and the slope about 0.78, so the knee formula
        // asks for about 0.59 dB. At 3 dB the knee gives slope * 36 / 12, which equals overshoot *
        // slope, so the two branches meet without a step.
        const auto ratio = 2.5f + 3.5f * juce::jlimit (0.0f, 1.0f, (overshoot + 18.0f) / 30.0f);
        const auto slope = 1.0f - 1.0f / ratio;
        auto targetDb = 0.0f;

        if (overshoot >= 3.0f)
            targetDb = overshoot * slope;
        else if (overshoot > -3.0f)
            targetDb = slope * (overshoot + 3.0f) * (overshoot + 3.0f) / 12.0f;

        // Attack takes 4 ms; release takes 75 ms plus 2 ms per dB of detector change, so 115 ms
        // after a 20 dB move.
        const auto gainReductionExponent = targetDb > gainReductionStateDb
                                               ? gainReductionAttackExponent
                                               : -1.0f / (juce::jmax (75.0f + 2.0f * std::abs (change), 0.1f) * samplesPerMs);
        gainReductionStateDb = onePole (gainReductionStateDb, std::exp (gainReductionExponent), targetDb);

        // Makeup follows the smoothed reduction with its own 250 ms lag. A steady 10 dB reduction
        // settles at 8.5 dB of makeup, a wet gain of -1.5 dB.
        makeupStateDb = onePole (makeupStateDb, makeupCoefficient, gainReductionStateDb * 0.85f);

        // Wet gain: the makeup gives back 85 % of the reduction.
        const auto wetGain = juce::Decibels::decibelsToGain (makeupStateDb - gainReductionStateDb);
        // Read on every sample, even with saturation off, so that the ramp keeps its timing.
        const auto saturationPercent = saturationSmoothed.getNextValue();
        auto wetLeft = bandLeft * wetGain;
        auto wetRight = bandRight * wetGain;

        // Saturator: tanh(D w) / tanh(D) keeps unit samples at unit size.
        const auto amount = juce::jlimit (0.0f, 1.0f, saturationPercent / 100.0f);
        auto drive = 0.0f;

        if (amount > 0.0001f)
        {
            drive = amount * 9.0f + 1.0f;
            const auto normaliser = 1.0f / std::tanh (drive);
            wetLeft = std::tanh (wetLeft * drive) * normaliser;
            wetRight = std::tanh (wetRight * drive) * normaliser;
        }

        // One infinite or NaN term makes the whole sum non-finite. The states are included because
        // tanh turns an infinite band into a finite wet sample.
        if (! std::isfinite (wetLeft + wetRight + envelopeStateDb + previousDetectorDb + gainReductionStateDb + makeupStateDb))
        {
            // Finite input so large that the band overflowed: this sample passes dry, and the
            // engine starts afresh from the next one.
            resetEngineState();
            wetLeft = wetRight = 0.0f;
            targetDb = 0.0f;
            drive = 0.0f;
            lastWetGain = 1.0f;
        }
        else
        {
            // Peaks take only samples that passed the check, so an overflow cannot reach the
            // meters.
            detectorPeakDb = juce::jmax (detectorPeakDb, detector);
            gainReductionPeakDb = juce::jmax (gainReductionPeakDb, gainReductionStateDb);
            lastWetGain = wetGain;
        }

        // Parallel mix onto the untouched input, then the soft clipper.
        left[i] = softClip (wetLeft * mix + inputLeft);

        if (hasRight)
            right[i] = softClip (wetRight * mix + inputRight);

        lastTargetDb = targetDb;
        lastDrive = drive;
    }

    // The first two readouts are block peaks; the others describe the last sample.
    meters.gainReductionDb = gainReductionPeakDb;
    meters.detectorDb = detectorPeakDb;
    meters.envelopeDb = envelopeStateDb;
    meters.averageDb = averageStateDb;
    meters.thresholdDb = thresholdStateDb;
    meters.targetGainReductionDb = lastTargetDb;
    meters.makeupDb = makeupStateDb;
    meters.wetGainDb = juce::Decibels::gainToDecibels (lastWetGain, floorDb);
    // A drive of 0 marks a bypassed saturator and reads 0 dB, not the floor; 50 % saturation gives
    // a drive of 5.5, about 14.8 dB.
    meters.saturationDriveDb = lastDrive > 0.0f ? juce::Decibels::gainToDecibels (lastDrive, floorDb) : 0.0f;
}
