// Drum voices: one-shot hits (kick, snare, clap, hats, ride, crash, impact) synthesised from sines,
// noise and metallic square clusters, added into a buffer at a sample position.
// They do not mix, pan a bus or add effects: the song does that. Single-threaded.
#pragma once

#include "dsp.h"

namespace synth {

void kick(Stereo& out, long at, float velocity);
void snare(Stereo& out, long at, float velocity, Rng& rng);
void clap(Stereo& out, long at, float velocity, Rng& rng);
void closedHat(Stereo& out, long at, float velocity, float pan, Rng& rng);
void openHat(Stereo& out, long at, float velocity, float pan, Rng& rng);
void ride(Stereo& out, long at, float velocity, Rng& rng);
void crash(Stereo& out, long at, float velocity, Rng& rng); // wide: decorrelated noise per channel
void impact(Stereo& out, long at, float velocity);          // falling sub boom that marks a drop

} // namespace synth
