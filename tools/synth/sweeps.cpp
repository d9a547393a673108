#include "sweeps.h"

#include <cmath>

namespace synth {

namespace {

// Band-passed noise whose centre and level follow the position 0…1 through the sweep.
void sweep(Stereo& out, long at, long length, float velocity, Rng& rng, bool rising) {
    Svf bandL, bandR;
    Saw toneA(0.0), toneB(0.5);
    for (long i = 0; i < length; ++i) {
        float x = static_cast<float>(i) / static_cast<float>(length);
        float pos = rising ? x : 1.0f - x;
        if ((i & 15) == 0) {
            float hz = 300.0f * std::pow(30.0f, pos);
            bandL.set(hz, 2.5f);
            bandR.set(hz * 1.07f, 2.5f);
        }
        float level = rising ? x * x : (1.0f - x) * (1.0f - x);
        // A faint saw pair a fifth apart rises with the noise and gives the sweep a pitch.
        double hz = 110.0 * std::pow(2.0, 2.0 * pos);
        float tone = 0.08f * (toneA.next(hz) + toneB.next(hz * 1.5));
        float l = bandL.process(rng.bipolar()).band + tone;
        float r = bandR.process(rng.bipolar()).band + tone;
        out.add(at + i, l * level * velocity, r * level * velocity);
    }
}

} // namespace

void riser(Stereo& out, long from, long to, float velocity, Rng& rng) {
    sweep(out, from, to - from, velocity, rng, true);
}

void downlifter(Stereo& out, long at, long length, float velocity, Rng& rng) {
    sweep(out, at, length, velocity, rng, false);
}

} // namespace synth
