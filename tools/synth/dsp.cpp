/*
 * Supplies the sample-level arithmetic the voices and effects are built from. Each oscillator
 * keeps its own phase and moves it through advance(), so one object stands for one continuous
 * tone. A filter needs set() before process() gives any low or band output. The envelopes depend
 * on nothing but their arguments, and Stereo gathers the results by addition.
 */
#include "dsp.h"

#include <algorithm>
#include <cmath>

namespace synth {

uint64_t Rng::next() {
    uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float Rng::uniform() {
    // Keeps the top 24 bits, which a float holds exactly, so the largest result is 1 - 2^-24 and
    // never rounds up to 1.
    return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f);
}

float Rng::bipolar() {
    return uniform() * 2.0f - 1.0f;
}

float midiToHz(float note) {
    return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f);
}

float dbToGain(float db) {
    return std::pow(10.0f, db / 20.0f);
}

float softClip(float x) {
    // Rational approximation of tanh: the same gentle knee at a fraction of the cost, and exactly
    // ±1 from |x| = 3 on.
    if (x <= -3.0f) {
        return -1.0f;
    }
    if (x >= 3.0f) {
        return 1.0f;
    }
    float x2 = x * x;
    // Meets the clamps without a step: at x = 3 it gives 3 * 36 / 108 = 1. Past that the fraction
    // would go on growing, which is why the limits are tested first.
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

namespace {

// Correction around a discontinuity at phase 0, t the phase and dt the phase step per sample.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Every pitch here is far below the sample rate, so one subtraction keeps the phase in [0, 1).
double advance(double& phase, double hz) {
    double dt = hz / SAMPLE_RATE;
    phase += dt;
    if (phase >= 1.0) {
        phase -= 1.0;
    }
    return dt;
}

} // namespace

float Saw::next(double hz) {
    double dt = advance(_phase, hz);
    // The correction makes both sides of the wrap meet at 0: -1 - (-1) just after it, 1 - 1 just
    // before it.
    return static_cast<float>(2.0 * _phase - 1.0 - polyBlep(_phase, dt));
}

float Square::next(double hz) {
    double dt = advance(_phase, hz);
    double v = _phase < 0.5 ? 1.0 : -1.0;
    // The phase seen from half a cycle away, which moves the falling edge at 0.5 to 0, where
    // polyBlep expects it. That edge goes down, hence the opposite sign.
    double other = _phase < 0.5 ? _phase + 0.5 : _phase - 0.5;
    v += polyBlep(_phase, dt) - polyBlep(other, dt);
    return static_cast<float>(v);
}

float Sine::next(double hz) {
    float v = static_cast<float>(std::sin(2.0 * PI * _phase));
    advance(_phase, hz);
    return v;
}

void Svf::set(float hz, float q) {
    // tan() shoots up towards half the sample rate, so the cutoff stops at 19845 Hz. The memory in
    // _ic1 and _ic2 is left alone, so the signal carries on through a sweep.
    hz = std::clamp(hz, 10.0f, 0.45f * SAMPLE_RATE);
    float g = static_cast<float>(std::tan(PI * hz / SAMPLE_RATE));
    _k = 1.0f / q;
    _a1 = 1.0f / (1.0f + g * (g + _k));
    _a2 = g * _a1;
    _a3 = g * _a2;
}

Svf::Out Svf::process(float x) {
    float v3 = x - _ic2;
    float v1 = _a1 * _ic1 + _a2 * v3;
    float v2 = _ic2 + _a2 * _ic1 + _a3 * v3;
    _ic1 = 2.0f * v1 - _ic1;
    _ic2 = 2.0f * v2 - _ic2;
    return {v2, v1, x - _k * v1 - v2};
}

float adsr(float t, float gate, float attack, float decay, float sustain, float release) {
    auto held = [&](float u) {
        if (u < attack) {
            return u / attack;
        }
        return sustain + (1.0f - sustain) * std::exp(-(u - attack) / decay);
    };
    if (t < 0.0f) {
        return 0.0f;
    }
    if (t < gate) {
        return held(t);
    }
    // Releases from whatever level the gate ended on: a 0.1 s gate inside a 0.35 s attack falls
    // from 0.29, not from 1.
    return held(gate) * std::exp(-(t - gate) / release);
}

float decayEnv(float t, float attack, float tau) {
    if (t < 0.0f) {
        return 0.0f;
    }
    if (t < attack) {
        return t / attack;
    }
    return std::exp(-(t - attack) / tau);
}

Pan::Pan(float position) {
    double angle = (static_cast<double>(position) + 1.0) * PI / 4.0;
    l = static_cast<float>(std::cos(angle));
    r = static_cast<float>(std::sin(angle));
}

void Stereo::add(long at, float left, float right) {
    if (at < 0 || static_cast<size_t>(at) >= l.size()) {
        return;
    }
    l[at] += left;
    r[at] += right;
}

void Stereo::mix(const Stereo& other, float gain) {
    size_t n = std::min(size(), other.size());
    for (size_t i = 0; i < n; ++i) {
        l[i] += other.l[i] * gain;
        r[i] += other.r[i] * gain;
    }
}

void Stereo::scale(float gain) {
    for (size_t i = 0; i < size(); ++i) {
        l[i] *= gain;
        r[i] *= gain;
    }
}

void Stereo::clear() {
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
}

} // namespace synth
