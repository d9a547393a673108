// The mastering stage: loudness measured the way broadcast meters do (K-weighted, gated, in LUFS),
// gain to a target loudness, a look-ahead peak limiter, and dithered conversion to 16-bit samples.
// It does not compress or equalise the mix: balance is the song's job. Single-threaded.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp.h"

namespace synth {

double integratedLoudness(const Stereo& mix); // LUFS; -70 or below for silence
double peakDb(const Stereo& mix);             // highest sample magnitude, dBFS

// Holds every sample at or below the ceiling; gain reduction starts lookahead samples early and
// recovers over releaseSeconds, so peaks are caught without clicks.
void limit(Stereo& mix, float ceilingDb, float releaseSeconds);

struct MasterResult {
    double gainDb;
    double loudness; // LUFS after limiting
    double peak;     // dBFS after limiting
};

// Brings the mix to targetLufs with peaks held under ceilingDb. A few passes, because limiting
// takes back a little of the loudness that the gain added.
MasterResult master(Stereo& mix, double targetLufs, float ceilingDb);

// Interleaved left/right, TPDF-dithered from a fixed seed so the same mix gives the same bytes.
std::vector<int16_t> toPcm16(const Stereo& mix);

} // namespace synth
