// Harmonic voices: the supersaw pad that holds the chords, the pluck that plays the arpeggios and
// the FM bell of the quiet sections. Each call renders one chord or one note.
// Bus filters, ducking and echoes are the song's business, not theirs. Single-threaded.
#pragma once

#include <vector>

#include "dsp.h"

namespace synth {

// Five detuned saws per note, spread across the stereo field, slow attack and release.
void padChord(Stereo& out, long at, long length, const std::vector<int>& notes, float velocity, Rng& rng);

// Short, bright-then-dark note; brightness 0…1 sets how far the filter envelope opens.
void pluck(Stereo& out, long at, long length, float note, float velocity, float pan, float brightness,
           Rng& rng);

void bell(Stereo& out, long at, float note, float velocity, float pan);

} // namespace synth
