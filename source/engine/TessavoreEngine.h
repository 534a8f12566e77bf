#pragma once

#include "AnalysisMeters.h"
#include "CompressorTuning.h"
#include "ParameterRamp.h"
#include "Parameters.h"
#include "VectorKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace tessavore::engine
{
/** The four parameter values as the engine reads them once per block, in plain units. */
struct EngineParameters
{
    float frequency = parameters::frequency.defaultValue;
    float q = parameters::q.defaultValue;
    float parallelAmount = parameters::parallelAmount.defaultValue;
    float saturation = parameters::saturation.defaultValue;
};

/** The band-pass parallel dynamics chain, without any plug-in around it: band-pass filters,
    adaptive compressor, saturator, parallel mix and soft clipper.

    A block is processed in stages over chunks of at most `chunkSize` samples: first the
    parameter ramps and filter coefficients, then the two band-pass filters, the detector, the
    programme-dependent coefficients, the dynamics recursions, the gain computer, and last the
    wet path and the output stage, which writes the caller's buffer. Only the recursions run
    sample by sample (the band-pass two samples at a time); everything else is computed a vector
    at a time.

    Nothing in process() allocates, locks or waits. */
class TessavoreEngine
{
public:
    static constexpr int chunkSize = 256;

    /** Publishes the readouts of a freshly prepared engine until the first block. */
    TessavoreEngine() noexcept { storeAnalysisValues ({}); }

    /** Prepares for a sample rate and one or two channels; the ramps start at `current`.
        The rate must be finite and positive. */
    void prepare (double sampleRate, int numChannels, const EngineParameters& current);

    /** Filters and dynamics back to where prepare() leaves them; the ramps go on. */
    void reset() noexcept;

    /** Processes one block in place; `right` is ignored (and may be null) for one channel.
        No non-finite sample comes out: an Inf or NaN input sample plays as silence and the
        engine starts afresh from it, and a sample that overflows the band passes dry. */
    void process (float* left, float* right, int numSamples, const EngineParameters& parameters) noexcept;

    /** Safe from any thread: nine relaxed atomic loads, no lock. */
    AnalysisMeters getAnalysisMeters() const noexcept;

    /** The centre and resonance the band-pass filters used for the latest sample. */
    float getBandPassCutoffHz() const noexcept { return lastCutoffHz; }
    float getBandPassResonance() const noexcept { return lastResonance; }

    /** Which vector instruction set runs the staged work; the best available by default. */
    void useVectorKernels (const VectorKernels& kernels) noexcept { vector = &kernels; }

private:
    using FrequencyRamp = ParameterRamp<juce::ValueSmoothingTypes::Multiplicative>;
    using LinearRamp = ParameterRamp<juce::ValueSmoothingTypes::Linear>;

    /** Everything that carries from one sample to the next, for redoing a chunk. */
    struct Recursions
    {
        BandPassStates left, right;
        DynamicsStates dynamics;
        float previousDetectorDb;
        FrequencyRamp frequency;
        LinearRamp q, saturation;
    };

    /** The readouts of a stretch of samples, merged into the block's. */
    struct Readouts
    {
        float detectorPeakDb = tuning::floorDb;
        float gainReductionPeakDb = 0.0f;
        float lastTargetDb = 0.0f;
        float lastWetLevelDb = 0.0f;
        float lastSaturationPercent = 0.0f;

        void mergeLaterStretch (const Readouts& later) noexcept;
    };

    template <size_t numValues>
    struct alignas (64) Scratch
    {
        std::array<float, numValues> values {};
        float* data() noexcept { return values.data(); }
        const float* data() const noexcept { return values.data(); }
        float& operator[] (size_t i) noexcept { return values[i]; }
    };

    using ChunkArray = Scratch<static_cast<size_t> (chunkSize + vectorPadding)>;

    /** One double per sample. */
    struct alignas (64) ChunkDoubles
    {
        std::array<double, static_cast<size_t> (chunkSize + vectorPadding)> values {};
        double* data() noexcept { return values.data(); }
    };

    void processChunkSafely (float* left, float* right, int numSamples, Readouts& readouts) noexcept;
    /** A stretch of finite input, staged in the scratch arrays, the vector way; redone sample
        by sample if anything overflows. */
    void processStaged (float* left, float* right, int numSamples, Readouts& readouts) noexcept;
    void processSampleBySample (float* left, float* right, int numSamples, Readouts& readouts) noexcept;
    /** Runs the stages over the chunk's input in the scratch arrays, writing the output to
        `left` and `right` (null for mono), which need no alignment or padding, and its sum to
        `outputSum`. */
    Readouts processChunk (int numSamples, float* left, float* right, float& outputSum) noexcept;

    // The stages of one chunk, in signal order.
    void advanceRampsAndTune (int numSamples) noexcept;
    void runBandPassFilters (int numSamples) noexcept;

    BandPassRecursion recursionFor (float cutoffHz, float resonance) const noexcept;
    float limitedCutoffHz (float cutoffHz) const noexcept;
    BandPassSteps movingSteps() noexcept;
    static float limitedResonance (float resonance) noexcept;
    bool recursionsAreFinite() const noexcept;
    Recursions saveRecursions() const noexcept;
    void restoreRecursions (const Recursions& saved) noexcept;
    void publish (const Readouts& readouts) noexcept;
    void storeAnalysisValues (const AnalysisMeters& values) noexcept;

    //==============================================================================
    BandPassStates leftBandPass, rightBandPass;

    FrequencyRamp frequencySmoothed { 1.0f };
    LinearRamp qSmoothed { 0.0f };
    LinearRamp saturationSmoothed { 0.0f };

    DynamicsStates dynamics { tuning::floorDb, tuning::initialAverageDb, tuning::initialThresholdDb, 0.0f, 0.0f };
    float previousDetectorDb = tuning::floorDb;

    // The analysis slots, one per readout in the order of `meters`: written once per block,
    // read from any thread, each on its own.
    std::array<std::atomic<float>, meters.size()> analysisSlots;

    double currentSampleRate = 44100.0;
    int numChannels = 0;

    // Constants of the sample rate, set by prepare(), and the block's mix.
    float samplesPerMs = 44.1f, highestCutoffHz = parameters::frequency.end;
    float mix = parameters::parallelAmount.defaultValue / 100.0f;
    DynamicsCoefficients dynamicsCoefficients {};

    // Filter coefficients while the ramps rest, one sample's and a pair's, and the setting
    // they were computed for.
    BandPassRecursion restingRecursion {};
    BandPassPair restingPair {};
    float restingCutoffHz = -1.0f, restingResonance = -1.0f;
    float lastCutoffHz = 0.0f, lastResonance = 0.0f;
    bool rampsMoving = false;
    bool stereo = false;

    const VectorKernels* vector = &vectorKernels();

    // Scratch for one chunk; the outputs are used by the sample-by-sample way alone.
    ChunkArray inputLeft, inputRight, outputLeft, outputRight;
    ChunkArray bandLeft, bandRight;
    ChunkArray saturationPercent;
    ChunkArray levelDb, envelopeAttack, envelopeRelease, gainReductionRelease;
    ChunkArray envelopeTrack, thresholdTrack, targetDb, wetLevelDb;

    // While the ramps move: each sample's cutoff and Q, its coefficients and its step.
    ChunkArray rampCutoffsHz, rampResonances;
    ChunkArray tunedG, tunedGPlusR2, tunedH;
    std::array<ChunkDoubles, 6> stepCoefficients;
};
} // namespace tessavore::engine
