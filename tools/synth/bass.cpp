#include "bass.h"

#include <cmath>

namespace synth {

void sub(Stereo& out, long at, long length, float note, float velocity) {
    double hz = midiToHz(note);
    // Phase locked to the song's clock and linear 5 ms ramps: where one note ends as the next one of
    // the same pitch starts, the two ramps cross-fade into a seamless tone.
    double cycles = hz * static_cast<double>(at) / SAMPLE_RATE;
    Sine osc(cycles - std::floor(cycles));
    const long ramp = SAMPLE_RATE / 200;
    for (long i = 0; i < length + ramp; ++i) {
        float env = std::fmin(1.0f, static_cast<float>(i) / ramp);
        if (i > length) {
            env *= 1.0f - static_cast<float>(i - length) / ramp;
        }
        // A touch of drive adds the second harmonic, so the sub stays audible on small speakers.
        float v = softClip(1.3f * osc.next(hz)) * env;
        out.add(at + i, v * velocity, Pan());
    }
}

void reese(Stereo& out, long at, long length, float note, float velocity, float brightness, Rng& rng) {
    double hz = midiToHz(note);
    // Three saws a few cents apart: their slow beating is the reese's movement.
    Saw a(rng.uniform()), b(rng.uniform()), c(rng.uniform());
    Svf filterL, filterR, tame;
    tame.set(3200.0f, 0.6f);
    float gate = static_cast<float>(length) / SAMPLE_RATE;
    long n = length + SAMPLE_RATE / 25;
    for (long i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        float env = adsr(t, gate, 0.003f, 0.25f, 0.8f, 0.015f);
        float sweep = std::exp(-t / 0.12f);
        if ((i & 15) == 0) {
            float cutoff = 180.0f + 900.0f * brightness + 1800.0f * brightness * sweep;
            filterL.set(cutoff, 1.4f);
            filterR.set(cutoff * 1.05f, 1.4f);
        }
        float sa = a.next(hz * 0.9945), sb = b.next(hz * 1.0052), sc = c.next(hz);
        float l = filterL.process(0.6f * sa + 0.4f * sc).low;
        float r = filterR.process(0.6f * sb + 0.4f * sc).low;
        // Drive the mid only; the small side part gives width without moving the bass off centre.
        float mid = tame.process(softClip(2.2f * (l + r) * 0.5f)).low;
        float side = 0.4f * (l - r) * 0.5f;
        float v = velocity * env;
        out.add(at + i, (mid + side) * v, (mid - side) * v);
    }
}

} // namespace synth
