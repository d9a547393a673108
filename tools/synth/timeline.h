// The musical grid: 174 beats per minute, 4 beats per bar, 16th-note steps, and the conversions from
// steps to seconds, samples and the demo's sync rows (8 per beat, so 2 per step and 32 per bar).
// Beat 0 is sample 0: the song has no lead-in, so the demo's rows and the music share one origin.
#pragma once

#include <cmath>

#include "dsp.h"
#include "musical_grid.h"

namespace synth {

constexpr double BPM = MusicalGrid::BPM;
constexpr int STEPS_PER_BEAT = 4;
constexpr int BEATS_PER_BAR = MusicalGrid::BEATS_PER_BAR;
constexpr int STEPS_PER_BAR = STEPS_PER_BEAT * BEATS_PER_BAR;
constexpr double ROWS_PER_STEP = static_cast<double>(MusicalGrid::ROWS_PER_BEAT) / STEPS_PER_BEAT;
constexpr double ROW_RATE = MusicalGrid::ROW_RATE; // rows per second

inline double stepSeconds(double step) {
    return step * 60.0 / BPM / STEPS_PER_BEAT;
}
inline double barSeconds(double bar) {
    return stepSeconds(bar * STEPS_PER_BAR);
}
inline double barRow(double bar) {
    return bar * STEPS_PER_BAR * ROWS_PER_STEP;
}

// A step's first sample: rounding (not truncating) keeps every onset within half a sample of the
// exact beat time, with no drift over the song.
inline long stepSample(double step) {
    return std::lround(stepSeconds(step) * SAMPLE_RATE);
}
inline long barSample(double bar) {
    return stepSample(bar * STEPS_PER_BAR);
}
inline long secondsToSamples(double seconds) {
    return std::lround(seconds * SAMPLE_RATE);
}

} // namespace synth
