/*
 * Builds each note from oscillators and an envelope, one sample at a time, and adds it to the
 * output. Oscillators and filters are created afresh per call, so calls share nothing but the
 * output buffer and, for padChord and pluck, the caller's Rng. That generator supplies the start
 * phases, so adding or reordering calls changes the sound of the later ones.
 */
#include "keys.h"

#include <cmath>

namespace synth {

void padChord(Stereo& out, long at, long length, const std::vector<int>& notes, float velocity, Rng& rng) {
    static const float DETUNE[5] = {-0.11f, -0.05f, 0.0f, 0.06f, 0.12f}; // semitones
    static const float SPREAD[5] = {-0.8f, 0.5f, 0.0f, -0.45f, 0.85f};
    float gate = static_cast<float>(length) / SAMPLE_RATE;
    long n = length + SAMPLE_RATE; // release tail
    std::vector<float> left(n, 0.0f), right(n, 0.0f);
    // Saws with random phases add up in power, not in amplitude: 4 notes make 20 saws, scaled by 1
    // / sqrt(20) = 0.22, so a bigger chord is not much louder.
    float norm = 1.0f / std::sqrt(static_cast<float>(notes.size() * 5));
    for (int note : notes) {
        for (int v = 0; v < 5; ++v) {
            Saw saw(rng.uniform());
            double hz = midiToHz(static_cast<float>(note) + DETUNE[v]);
            Pan p(SPREAD[v]);
            for (long i = 0; i < n; ++i) {
                float s = saw.next(hz);
                left[i] += s * p.l;
                right[i] += s * p.r;
            }
        }
    }
    // The raw saws are summed first, so one filter per channel serves the whole chord.
    Svf warmL, warmR;
    warmL.set(3800.0f, 0.6f);
    warmR.set(3800.0f, 0.6f);
    for (long i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        float env = adsr(t, gate, 0.35f, 1.5f, 0.8f, 0.45f) * norm * velocity;
        out.add(at + i, warmL.process(left[i]).low * env, warmR.process(right[i]).low * env);
    }
}

void pluck(Stereo& out, long at, long length, float note, float velocity, float pan, float brightness,
           Rng& rng) {
    Saw saw(rng.uniform());
    Square square(rng.uniform());
    Svf filter;
    Pan p(pan);
    double hz = midiToHz(note);
    float gate = static_cast<float>(length) / SAMPLE_RATE;
    // The extra 0.2 s is four release time constants, by which the tail is below 2 %.
    long n = length + SAMPLE_RATE / 5;
    for (long i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        if ((i & 7) == 0) {
            // At brightness 1 the cutoff starts at 5250 Hz, is near 2090 Hz after 0.07 s and
            // settles towards 250 Hz. Updating every eighth sample saves most of the exp() and
            // tan() calls.
            filter.set(250.0f + 5000.0f * brightness * std::exp(-t / 0.07f), 1.3f);
        }
        float src = 0.7f * saw.next(hz) + 0.3f * square.next(hz * 0.5);
        float env = adsr(t, gate, 0.002f, 0.18f, 0.0f, 0.05f);
        out.add(at + i, filter.process(src).low * env * velocity, p);
    }
}

void bell(Stereo& out, long at, float note, float velocity, float pan) {
    Pan p(pan);
    double hz = midiToHz(note);
    long n = 3 * SAMPLE_RATE;
    // Two-operator FM at a 1:3 ratio: bright when struck, mellowing as the index decays.
    double modPhase = 0.0, carPhase = 0.0;
    for (long i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / SAMPLE_RATE;
        // Falls from 2.5 towards 0.3, so a trace of overtones stays in the tail.
        float index = 2.2f * std::exp(-t / 0.35f) + 0.3f;
        double m = std::sin(2.0 * PI * modPhase) * index;
        float v = static_cast<float>(std::sin(2.0 * PI * carPhase + m));
        modPhase += 3.0 * hz / SAMPLE_RATE;
        carPhase += hz / SAMPLE_RATE;
        out.add(at + i, v * decayEnv(t, 0.002f, 0.9f) * velocity, p);
    }
}

} // namespace synth
