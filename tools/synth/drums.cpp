/*
 * Synthesises percussion one hit at a time, each voice computing its samples in a loop and handing
 * them to out.add from sample position at onwards. Hats and rides are cut from two long
 * noise-and-metal recordings rendered once in the constructor; the other voices are computed
 * afresh for each hit. The constructor and the voices with noise or a random cut draw from one
 * generator, so the result depends on the seed and on the order of the calls.
 */
#include "drums.h"

#include <array>
#include <cmath>

namespace synth {

namespace {

long samplesFor(float seconds) {
    return static_cast<long>(seconds * SAMPLE_RATE);
}

float timeOf(long i) {
    return static_cast<float>(i) / SAMPLE_RATE;
}

// Six detuned square waves at inharmonic ratios: the clangy core of a cymbal or hat.
class Metal {
  public:
    explicit Metal(float base) {
        static const std::array<float, 6> RATIOS = {1.0f, 1.483f, 1.804f, 2.553f, 2.637f, 3.902f};
        for (size_t i = 0; i < RATIOS.size(); ++i) {
            _hz[i] = base * RATIOS[i];
        }
    }
    // Advances all six oscillators by one sample, so it must be called exactly once per output
    // sample to keep the pitch. Dividing by their number keeps the sum within the range of a
    // single oscillator.
    float next() {
        float sum = 0.0f;
        for (size_t i = 0; i < _osc.size(); ++i) {
            sum += _osc[i].next(_hz[i]);
        }
        return sum / 6.0f;
    }

  private:
    std::array<Square, 6> _osc{};
    std::array<float, 6> _hz{};
};

// Renders two seconds of steady hat sound without any envelope; cymbal shapes each hit later. The
// filters run in series, the band around 10.5 kHz first and then the high-pass, which strips what
// is left of the low partials.
std::vector<float> hatSource(Rng& rng) {
    Metal metal(410.0f);
    Svf highpass, band;
    highpass.set(7200.0f, 0.8f);
    band.set(10500.0f, 0.9f);
    std::vector<float> source(samplesFor(2.0f));
    for (float& v : source) {
        float src = 0.55f * metal.next() + 0.45f * rng.bipolar();
        v = highpass.process(band.process(src).band).high;
    }
    return source;
}

// Same idea as the hat, but with a lower high-pass and a steady 3520 Hz sine added after the
// filter, which gives the ride its bell tone.
std::vector<float> rideSource(Rng& rng) {
    Metal metal(530.0f);
    Sine bell;
    Svf highpass;
    highpass.set(4200.0f, 0.7f);
    std::vector<float> source(samplesFor(3.0f));
    for (float& v : source) {
        float src = 0.6f * metal.next() + 0.25f * rng.bipolar();
        v = highpass.process(src).high + 0.12f * bell.next(3520.0);
    }
    return source;
}

} // namespace

// The hat is rendered before the ride from the same generator: swapping them, or drawing more
// numbers in between, changes both recordings and every later random draw.
DrumKit::DrumKit(uint64_t seed) : _rng(seed) {
    _hatSource = hatSource(_rng);
    _rideSource = rideSource(_rng);
}

void DrumKit::cymbal(Stereo& out, const std::vector<float>& source, long at, float velocity, float pan,
                     float tau, float length) {
    long n = samplesFor(length);
    // Each hit plays a different stretch of the recording, so repeated hits do not sound
    // identical. A 0.6 s open hat from the 2 s source can start anywhere in the first 1.4 s; a
    // draw of 0.5 starts it at 0.7 s. The length must stay below the source's, since the unsigned
    // subtraction would wrap.
    long offset = static_cast<long>(_rng.uniform() * static_cast<float>(source.size() - n));
    Pan p(pan);
    for (long i = 0; i < n; ++i) {
        float t = timeOf(i);
        // The last 10 ms fade out, so a cut tail never clicks.
        float fade = std::fmin(1.0f, (length - t) / 0.01f);
        out.add(at + i, source[offset + i] * velocity * decayEnv(t, 0.0005f, tau) * fade, p);
    }
}

void DrumKit::kick(Stereo& out, long at, float velocity) {
    double phase = 0.0;
    Svf clickFilter;
    clickFilter.set(4000.0f, 0.7f);
    long n = samplesFor(0.36f);
    for (long i = 0; i < n; ++i) {
        float t = timeOf(i);
        // Pitch falls fast from a click to the body, ending near F1 so it sits under the sub bass.
        double hz = 45.0 + 160.0 * std::exp(-t / 0.03) + 500.0 * std::exp(-t / 0.003);
        // The pitch changes with every sample, so the phase is summed step by step; multiplying
        // the current pitch by the time would bend the sweep. It starts at 45 + 160 + 500 = 705 Hz
        // and is near 104 Hz after 30 ms.
        phase += hz / SAMPLE_RATE;
        float body = static_cast<float>(std::sin(2.0 * PI * phase)) * decayEnv(t, 0.0008f, 0.14f);
        float click = clickFilter.process(_rng.bipolar()).low * decayEnv(t, 0.0002f, 0.004f);
        // Linear fade over the last 60 ms, half way down at 0.33 s, so the body does not stop
        // abruptly.
        float fade = t > 0.3f ? (0.36f - t) / 0.06f : 1.0f;
        float v = softClip(1.8f * (body + 0.5f * click)) * fade;
        out.add(at + i, v * velocity, Pan());
    }
}

void DrumKit::snare(Stereo& out, long at, float velocity) {
    Sine low, high;
    Svf noiseFilter, noiseLow;
    noiseFilter.set(1900.0f, 0.7f);
    noiseLow.set(9000.0f, 0.7f);
    long n = samplesFor(0.3f);
    for (long i = 0; i < n; ++i) {
        float t = timeOf(i);
        // Both tones start 1.6 times too high, the lower at 304 Hz, and drop to 190 and 340 Hz
        // within a few hundredths of a second.
        float bend = 1.0f + 0.6f * std::exp(-t / 0.012f);
        float body = 0.7f * low.next(190.0 * bend) * decayEnv(t, 0.001f, 0.055f) +
                     0.3f * high.next(340.0 * bend) * decayEnv(t, 0.001f, 0.035f);
        // High-pass then low-pass leaves noise roughly between 1.9 and 9 kHz.
        float hiss = noiseLow.process(noiseFilter.process(_rng.bipolar()).high).low;
        float v = softClip(1.4f * (body + 0.9f * hiss * decayEnv(t, 0.001f, 0.075f)));
        out.add(at + i, v * velocity, Pan());
    }
}

void DrumKit::clap(Stereo& out, long at, float velocity) {
    Svf band;
    band.set(1300.0f, 1.6f);
    long n = samplesFor(0.3f);
    for (long i = 0; i < n; ++i) {
        float t = timeOf(i);
        // Three quick bursts then a tail: several hands that never quite meet.
        float env = 0.0f;
        // The bursts start at 0, 9 and 18 ms and the tail at 27 ms; until then each envelope is
        // asked for a negative time.
        for (int b = 0; b < 3; ++b) {
            env += decayEnv(t - 0.009f * static_cast<float>(b), 0.0003f, 0.004f);
        }
        env += 0.8f * decayEnv(t - 0.027f, 0.001f, 0.05f);
        float v = band.process(_rng.bipolar()).band * env * 2.2f;
        out.add(at + i, softClip(v) * velocity, Pan());
    }
}

void DrumKit::closedHat(Stereo& out, long at, float velocity, float pan) {
    cymbal(out, _hatSource, at, velocity, pan, 0.022f, 0.12f);
}

void DrumKit::openHat(Stereo& out, long at, float velocity, float pan) {
    cymbal(out, _hatSource, at, velocity, pan, 0.16f, 0.6f);
}

void DrumKit::ride(Stereo& out, long at, float velocity, float pan) {
    cymbal(out, _rideSource, at, velocity, pan, 0.35f, 1.2f);
}

// Left and right get their own metal pitch, noise and filter, so the channels differ and the crash
// sounds wide.
void DrumKit::crash(Stereo& out, long at, float velocity) {
    Metal metalL(317.0f), metalR(331.0f);
    Svf hpL, hpR;
    hpL.set(3800.0f, 0.7f);
    hpR.set(3800.0f, 0.7f);
    long n = samplesFor(2.6f);
    for (long i = 0; i < n; ++i) {
        float t = timeOf(i);
        float env = decayEnv(t, 0.001f, 0.7f);
        float l = hpL.process(0.4f * metalL.next() + 0.6f * _rng.bipolar()).high;
        float r = hpR.process(0.4f * metalR.next() + 0.6f * _rng.bipolar()).high;
        out.add(at + i, l * env * velocity, r * env * velocity);
    }
}

void DrumKit::impact(Stereo& out, long at, float velocity) {
    double phase = 0.0;
    long n = samplesFor(1.8f);
    for (long i = 0; i < n; ++i) {
        float t = timeOf(i);
        double hz = 32.0 + 50.0 * std::exp(-t / 0.35);
        // Summed phase, as in the kick, but a much slower fall: from 82 Hz towards 32 Hz, at about
        // 50 Hz after 0.35 s.
        phase += hz / SAMPLE_RATE;
        float v = static_cast<float>(std::sin(2.0 * PI * phase)) * decayEnv(t, 0.002f, 0.55f);
        out.add(at + i, softClip(1.5f * v) * velocity, Pan());
    }
}

} // namespace synth
