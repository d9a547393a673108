// A recorded take made into keys: the value held at each row while a key or a drag was held,
// thinned to the fewest keys that give every sampled value back within a tolerance, and the
// tolerance that suits a track (the value step its drags use). It does not record, write keys into
// the script or look at the loop: the caller clips the take first. No GL; any thread.
#pragma once

#include "track.h"

#include <vector>

struct TakeSample {
    int row;
    float value;
};

// The value step of a track's drags, used as the take's tolerance: a power of ten near a hundredth
// of the span from the lowest to the highest of 0, the track's keys and the take (0.01 for a track
// from 0 to 1); 0.01 when they all stand on one value.
double takeTolerance(const std::vector<track_key>& trackKeys, const std::vector<TakeSample>& take);

// The fewest keys, each on a sampled row with that row's value, such that interpolating linearly
// between them gives every sample within tolerance, and the last key, a step, holds its value to
// the take's end (and on, until whatever key follows the take on the track). Samples in row order
// (one out of order is passed over); of two on one row the later counts. Of several answers with as few keys,
// each key follows the earliest key it can.
std::vector<track_key> thinTake(const std::vector<TakeSample>& samples, double tolerance);
