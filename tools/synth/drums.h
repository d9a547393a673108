// Drum voices: one-shot hits (kick, snare, clap, hats, ride, crash, impact) synthesised from sines,
// noise and metallic square clusters, added into a buffer at a sample position.
// They do not mix, pan a bus or add effects: the song does that. Single-threaded.
#pragma once

#include <vector>

#include "dsp.h"

namespace synth {

class DrumKit {
  public:
    explicit DrumKit(uint64_t seed); // builds the cymbal sources once

    void kick(Stereo& out, long at, float velocity);
    void snare(Stereo& out, long at, float velocity);
    void clap(Stereo& out, long at, float velocity);
    void closedHat(Stereo& out, long at, float velocity, float pan);
    void openHat(Stereo& out, long at, float velocity, float pan);
    void ride(Stereo& out, long at, float velocity, float pan);
    void crash(Stereo& out, long at, float velocity);  // wide: decorrelated noise per channel
    void impact(Stereo& out, long at, float velocity); // falling sub boom that marks a drop

  private:
    // Hits read a stretch of a long pre-filtered source from a random offset: every hit differs a
    // little, as a real cymbal does, for the price of an envelope.
    void cymbal(Stereo& out, const std::vector<float>& source, long at, float velocity, float pan, float tau,
                float length);

    Rng _rng;
    std::vector<float> _hatSource, _rideSource;
};

} // namespace synth
