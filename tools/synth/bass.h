// Bass voices: a clean sine sub an octave below and a "reese" (detuned saws through a swept low-pass
// and a little drive) that carries the drop's growl. Each call renders one note.
// They do not duck or filter the bus: the song does that. Single-threaded.
#pragma once

#include "dsp.h"

namespace synth {

void sub(Stereo& out, long at, long length, float note, float velocity);

// brightness 0…1 opens the filter; the filter envelope makes every note bite at its start.
void reese(Stereo& out, long at, long length, float note, float velocity, float brightness, Rng& rng);

} // namespace synth
