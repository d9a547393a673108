// The lead synth: one monophonic voice that plays a whole phrase, gliding between legato notes,
// with delayed vibrato and a filter envelope that re-bites on every note.
// Echo and reverb sends are the song's business. Single-threaded.
#pragma once

#include <vector>

#include "dsp.h"

namespace synth {

struct Note {
    double step;   // start, in 16th-note steps from the song's beginning
    double length; // in steps
    float pitch;   // MIDI note number
    float velocity;
};

void lead(Stereo& out, const std::vector<Note>& phrase, float velocity);

} // namespace synth
