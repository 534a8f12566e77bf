#pragma once

#include "CompressorTuning.h"

#include <array>
#include <cstddef>

namespace tessavore::engine
{
/** The nine dynamics readouts, in decibels, as one plain snapshot: published by the engine once
    per block, eased by the editor, written by the renderer. A fresh record holds the values of a
    freshly prepared engine. */
struct AnalysisMeters
{
    float detectorDb = tuning::floorDb;
    float envelopeDb = tuning::floorDb;
    float averageDb = tuning::floorDb;
    float thresholdDb = tuning::initialThresholdDb;
    float targetGainReductionDb = 0.0f;
    float gainReductionDb = 0.0f;
    float makeupDb = 0.0f;
    float wetGainDb = 0.0f;
    float saturationDriveDb = 0.0f;
};

/** Everything the program says about one readout. */
struct MeterSpec
{
    float AnalysisMeters::*value;
    const char* key; // the meters CSV's column
    const char* summary; // the renderer's summary
    const char* caption; // the editor's row
    const char* unit;
    int row; // the editor's row, from the top
    float emptyAtDb; // the editor's bar: empty at this value, full `spanDb` above it
    float spanDb;
};

/** The nine readouts in the order of the record, which the CSV and the summary keep. */
inline constexpr std::array<MeterSpec, 9> meters { {
    { &AnalysisMeters::detectorDb, "detector_db", "detector", "Detector", "dB", 1, tuning::floorDb, 120.0f },
    { &AnalysisMeters::envelopeDb, "envelope_db", "envelope", "Envelope", "dB", 2, tuning::floorDb, 120.0f },
    { &AnalysisMeters::averageDb, "average_db", "average", "Average", "dB", 3, tuning::floorDb, 120.0f },
    { &AnalysisMeters::thresholdDb, "threshold_db", "threshold", "Threshold", "dB", 4, tuning::lowestThresholdDb, 46.0f },
    { &AnalysisMeters::targetGainReductionDb, "target_gain_reduction_db", "target GR", "Target GR", "dB", 5, 0.0f, 18.0f },
    { &AnalysisMeters::gainReductionDb, "gain_reduction_db", "GR", "GR", "dB", 0, 0.0f, 18.0f },
    { &AnalysisMeters::makeupDb, "makeup_db", "makeup", "Makeup", "dB", 6, 0.0f, 18.0f },
    { &AnalysisMeters::wetGainDb, "wet_gain_db", "wet gain", "Wet Gain", "dB", 7, -18.0f, 24.0f },
    { &AnalysisMeters::saturationDriveDb, "saturation_drive_db", "saturation drive", "Sat Drive", "dB", 8, 0.0f, 20.0f },
} };

/** The readouts in the editor's row order. */
inline constexpr auto metersByRow = []
{
    std::array<MeterSpec, meters.size()> byRow {};

    for (const auto& meter : meters)
        byRow[static_cast<std::size_t> (meter.row)] = meter;

    return byRow;
}();
} // namespace tessavore::engine
