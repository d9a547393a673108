// Transition sounds: the noise riser that climbs into a drop and the downlifter that falls out of one.
// Sound sources only; the song places them on phrase boundaries. Single-threaded.
#pragma once

#include "dsp.h"

namespace synth {

void riser(Stereo& out, long from, long to, float velocity, Rng& rng);        // swells up to `to`
void downlifter(Stereo& out, long at, long length, float velocity, Rng& rng); // falls away from `at`

} // namespace synth
