#pragma once

#include "meta/AnalysisMeters.h"

/** Readouts far from what an idle processor publishes, so that a tick moves every bar and
    readout. */
inline tessavore::engine::AnalysisMeters busyMeters (float wetGainDb = -2.5f)
{
    tessavore::engine::AnalysisMeters meters;
    meters.gainReductionDb = 6.4f;
    meters.detectorDb = -18.2f;
    meters.envelopeDb = -21.7f;
    meters.averageDb = -26.3f;
    meters.thresholdDb = -31.0f;
    meters.targetGainReductionDb = 5.1f;
    meters.makeupDb = 3.9f;
    meters.wetGainDb = wetGainDb;
    meters.saturationDriveDb = 11.8f;
    return meters;
}
