/*
 * Processes whole buffers in two styles: the reverb and the echo add a wet signal to a separate
 * output, while the filters and the ducking rewrite the bus in place. Ducking takes two steps,
 * duckEnvelope turning kick positions into a curve and duck applying it, so one curve can serve
 * several buses. A Reverb object keeps its delay lines between calls; the free functions start
 * from silence each time.
 */
#include "effects.h"

#include <cmath>

namespace synth {

namespace {

const std::array<int, 8> COMB_TUNING = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const std::array<int, 4> ALLPASS_TUNING = {556, 441, 341, 225};
constexpr int STEREO_SPREAD = 23;

} // namespace

// roomSize is used directly as the comb feedback, so it has to stay below 1 for the tail to die
// away. The buffer sizes are the delay times: the first comb takes 1116 samples (25 ms) on the
// left and 1139 on the right.
Reverb::Reverb(float roomSize, float damping) : _feedback(roomSize), _damping(damping) {
    for (size_t i = 0; i < COMB_TUNING.size(); ++i) {
        _combL[i].buffer.assign(COMB_TUNING[i], 0.0f);
        _combR[i].buffer.assign(COMB_TUNING[i] + STEREO_SPREAD, 0.0f);
    }
    for (size_t i = 0; i < ALLPASS_TUNING.size(); ++i) {
        _allpassL[i].buffer.assign(ALLPASS_TUNING[i], 0.0f);
        _allpassR[i].buffer.assign(ALLPASS_TUNING[i] + STEREO_SPREAD, 0.0f);
    }
}

void Reverb::process(const Stereo& in, Stereo& out, float wet) {
    auto comb = [this](Comb& c, float x) {
        float y = c.buffer[c.pos];
        // A one-pole low-pass inside the loop: more damping keeps more of the old store, so treble
        // fades sooner than bass with each trip.
        c.store = y * (1.0f - _damping) + c.store * _damping;
        c.buffer[c.pos] = x + c.store * _feedback;
        if (++c.pos == c.buffer.size()) {
            c.pos = 0;
        }
        return y;
    };
    auto allpass = [](Allpass& a, float x) {
        float delayed = a.buffer[a.pos];
        a.buffer[a.pos] = x + delayed * 0.5f;
        if (++a.pos == a.buffer.size()) {
            a.pos = 0;
        }
        // A single impulse comes out as -1 at once, then as 1, 0.5, 0.25 and so on, one buffer
        // length apart, which thickens the echoes of the combs.
        return delayed - x;
    };
    for (size_t i = 0; i < in.size() && i < out.size(); ++i) {
        // The combs add up to a large gain; this input scale keeps the tail near unity.
        float x = (in.l[i] + in.r[i]) * 0.015f;
        float l = 0.0f, r = 0.0f;
        for (size_t c = 0; c < _combL.size(); ++c) {
            l += comb(_combL[c], x);
            r += comb(_combR[c], x);
        }
        for (size_t a = 0; a < _allpassL.size(); ++a) {
            l = allpass(_allpassL[a], l);
            r = allpass(_allpassR[a], r);
        }
        out.l[i] += l * wet;
        out.r[i] += r * wet;
    }
}

void pingPong(const Stereo& in, Stereo& out, double delaySeconds, float feedback, float wet) {
    size_t length = static_cast<size_t>(std::lround(delaySeconds * SAMPLE_RATE));
    std::vector<float> bufL(length, 0.0f), bufR(length, 0.0f);
    Svf darkL, darkR;
    darkL.set(3500.0f, 0.6f);
    darkR.set(3500.0f, 0.6f);
    size_t pos = 0;
    for (size_t i = 0; i < in.size() && i < out.size(); ++i) {
        float dl = bufL[pos], dr = bufR[pos];
        // Both delayed values were read before their slots are overwritten, so each trip takes the
        // full length. Only the left line receives input: with 0.5 s and feedback 0.5, a low note
        // returns left at 0.5 s, right at 1 s at about half that level, and left at 1.5 s at a
        // quarter.
        bufL[pos] = (in.l[i] + in.r[i]) * 0.5f + darkR.process(dr).low * feedback;
        bufR[pos] = darkL.process(dl).low * feedback;
        if (++pos == length) {
            pos = 0;
        }
        out.l[i] += dl * wet;
        out.r[i] += dr * wet;
    }
}

void lowpassSweep(Stereo& bus, const std::function<float(long)>& cutoff, float q) {
    Svf fl, fr;
    for (size_t i = 0; i < bus.size(); ++i) {
        if ((i & 31) == 0) {
            float hz = cutoff(static_cast<long>(i));
            fl.set(hz, q);
            fr.set(hz, q);
        }
        bus.l[i] = fl.process(bus.l[i]).low;
        bus.r[i] = fr.process(bus.r[i]).low;
    }
}

void highpass(Stereo& bus, float hz) {
    Svf fl, fr;
    fl.set(hz, 0.7f);
    fr.set(hz, 0.7f);
    for (size_t i = 0; i < bus.size(); ++i) {
        bus.l[i] = fl.process(bus.l[i]).high;
        bus.r[i] = fr.process(bus.r[i]).high;
    }
}

std::vector<float> duckEnvelope(size_t frames, const std::vector<long>& kicks, float releaseSeconds) {
    std::vector<float> env(frames, 0.0f);
    const long attack = SAMPLE_RATE * 4 / 1000;
    // Five time constants: the curve is down to e^-5, under 1 %, where it is cut off.
    const long tail = static_cast<long>(releaseSeconds * 5.0f * SAMPLE_RATE);
    for (long at : kicks) {
        for (long i = 0; i < attack + tail; ++i) {
            long pos = at - attack + i;
            if (pos < 0 || static_cast<size_t>(pos) >= frames) {
                continue;
            }
            // The dip starts a few ms before the kick so the kick's attack lands in the gap.
            float v = i < attack ? static_cast<float>(i) / attack
                                 : std::exp(-static_cast<float>(i - attack) / (releaseSeconds * SAMPLE_RATE));
            // Overlapping kicks take the larger value rather than the sum, so the curve never
            // passes 1 and a depth of 0.6 never pulls the gain below 0.4.
            env[pos] = std::fmax(env[pos], v);
        }
    }
    return env;
}

void duck(Stereo& bus, const std::vector<float>& envelope, float depth) {
    for (size_t i = 0; i < bus.size() && i < envelope.size(); ++i) {
        float g = 1.0f - depth * envelope[i];
        bus.l[i] *= g;
        bus.r[i] *= g;
    }
}

} // namespace synth
