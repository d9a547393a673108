/*
 * Brings a finished mix to a target loudness under a peak ceiling and converts it to integers.
 * master() scales the mix, runs it through limit(), measures it with integratedLoudness() and
 * corrects the gain until the figure fits. Measuring only reads the mix, while limiting changes it
 * in place. toPcm16() comes last, because its rounding and dither belong to the final levels.
 */
#include "master.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace synth {

namespace {

struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;
    double process(double x) {
        double y = b0 * x + z1;
        // z1 takes the old z2, so it has to be updated before z2 is. This memory is also why each
        // channel needs its own pair of filters.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two K-weighting stages (a high shelf for the head's effect, then a high-pass that ignores the
// lowest rumble), designed for any sample rate from their analogue prototypes.
std::vector<Biquad> kWeighting() {
    const double rate = SAMPLE_RATE;
    double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(PI * f0 / rate);
    double vh = std::pow(10.0, gainDb / 20.0);
    double vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    // Leaves the lowest frequencies at gain 1 and lifts the highest to vh, 10^(4/20) or about
    // 1.58.
    Biquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(PI * f0 / rate);
    a0 = 1.0 + k / q + k * k;
    Biquad highpass{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    return {shelf, highpass};
}

} // namespace

double integratedLoudness(const Stereo& mix) {
    // Mean squares per 100 ms segment; a gating block is four consecutive segments (400 ms, 75 %
    // overlap).
    const size_t segment = SAMPLE_RATE / 10;
    std::vector<Biquad> left = kWeighting(), right = kWeighting();
    std::vector<double> energy;
    double sum = 0.0;
    for (size_t i = 0; i < mix.size(); ++i) {
        double l = left[1].process(left[0].process(mix.l[i]));
        double r = right[1].process(right[0].process(mix.r[i]));
        sum += l * l + r * r;
        if ((i + 1) % segment == 0) {
            // The energies of both channels are added, not averaged, so the same signal in both
            // reads 3 dB louder than in one. A last segment shorter than 100 ms is never pushed
            // and does not count.
            energy.push_back(sum / segment);
            sum = 0.0;
        }
    }
    std::vector<double> blocks;
    for (size_t j = 0; j + 4 <= energy.size(); ++j) {
        blocks.push_back((energy[j] + energy[j + 1] + energy[j + 2] + energy[j + 3]) / 4.0);
    }
    auto lufs = [](double e) { return -0.691 + 10.0 * std::log10(std::max(e, 1e-30)); };
    auto gatedMean = [&](double threshold) {
        double total = 0.0;
        size_t count = 0;
        for (double e : blocks) {
            if (lufs(e) > threshold) {
                total += e;
                ++count;
            }
        }
        return count ? total / count : 0.0;
    };
    double absolute = gatedMean(-70.0);
    // Nothing passed the first gate, either because the mix is silent or because it is shorter
    // than one 400 ms block, so the gate's own level is reported.
    if (absolute <= 0.0) {
        return -70.0;
    }
    // The second gate sits 10 dB below the mean of the first, which keeps quiet passages from
    // pulling the figure down. With half the blocks at -14 and half at -40, the first mean is
    // about -17, the gate lands at -27, and the result is -14.
    return lufs(gatedMean(lufs(absolute) - 10.0));
}

double peakDb(const Stereo& mix) {
    float peak = 0.0f;
    for (size_t i = 0; i < mix.size(); ++i) {
        peak = std::max({peak, std::fabs(mix.l[i]), std::fabs(mix.r[i])});
    }
    // The floor avoids the logarithm of zero: a silent or empty mix reads -180 dB.
    return 20.0 * std::log10(std::max(peak, 1e-9f));
}

void limit(Stereo& mix, float ceilingDb, float releaseSeconds) {
    const long lookahead = SAMPLE_RATE * 3 / 1000;
    const float ceiling = dbToGain(ceilingDb);
    const long n = static_cast<long>(mix.size());
    // Gain each sample would need on its own.
    std::vector<float> need(n);
    for (long i = 0; i < n; ++i) {
        float peak = std::max(std::fabs(mix.l[i]), std::fabs(mix.r[i]));
        // Both channels share one gain, so limiting does not shift the stereo image. With a
        // ceiling of 0.7, a peak of 1.4 needs 0.5.
        need[i] = peak > ceiling ? ceiling / peak : 1.0f;
    }
    // Smallest need within the coming lookahead window (sliding minimum), released slowly.
    std::vector<float> held(n);
    std::deque<long> window;
    const float recover = 1.0f - std::exp(-1.0f / (releaseSeconds * SAMPLE_RATE));
    float gain = 1.0f;
    for (long i = 0; i < n + lookahead; ++i) {
        if (i < n) {
            // Entries that are no smaller than the new one can never be the minimum again, since
            // they also expire sooner. The needs left in the window therefore rise from front to
            // back, and the front is the smallest: after 1, 0.5, 0.8 it holds 0.5 and 0.8.
            while (!window.empty() && need[window.back()] >= need[i]) {
                window.pop_back();
            }
            window.push_back(i);
        }
        long out = i - lookahead;
        if (out < 0) {
            continue;
        }
        while (window.front() < out) {
            window.pop_front();
        }
        float target = need[window.front()];
        // Drops at once but recovers gradually, and never rises above target. The averaging below
        // relies on that.
        gain = target < gain ? target : gain + (target - gain) * recover;
        held[out] = gain;
    }
    // Averaging over the lookahead turns the steps into ramps; every sample in the window is at
    // most the peak's need, so the average never lets the peak through.
    double running = 0.0;
    for (long i = 0; i < n; ++i) {
        running += held[i];
        if (i > lookahead) {
            running -= held[i - lookahead - 1];
        }
        // The first samples have fewer predecessors, so the divisor grows from 1 to the full 133.
        long count = std::min(i, lookahead) + 1;
        float g = static_cast<float>(running / static_cast<double>(count));
        mix.l[i] *= g;
        mix.r[i] *= g;
    }
}

MasterResult master(Stereo& mix, double targetLufs, float ceilingDb) {
    const Stereo dry = mix;
    double gainDb = targetLufs - integratedLoudness(dry);
    MasterResult result{};
    for (int pass = 0; pass < 4; ++pass) {
        // Each pass starts again from the untouched mix, otherwise limiting would pile up. The
        // limiter takes loudness away, so the shortfall is added to the gain: if +6 dB lands at
        // -14.8 for a target of -14, the next pass tries +6.8 dB. After four passes the last
        // attempt stands, and result describes that same mix.
        mix = dry;
        mix.scale(dbToGain(static_cast<float>(gainDb)));
        limit(mix, ceilingDb, 0.08f);
        result = {gainDb, integratedLoudness(mix), peakDb(mix)};
        if (std::fabs(result.loudness - targetLufs) < 0.05) {
            break;
        }
        gainDb += targetLufs - result.loudness;
    }
    return result;
}

std::vector<int16_t> toPcm16(const Stereo& mix) {
    Rng rng(0xD17E5);
    std::vector<int16_t> pcm(mix.size() * 2);
    auto convert = [&](float x) {
        double dither = (rng.uniform() - rng.uniform()); // triangular, ±1 LSB
        double v = std::round(static_cast<double>(x) * 32767.0 + dither);
        // Clamping comes before the cast because dither can push a full-scale sample to 32768,
        // which does not fit in 16 bits.
        return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    };
    for (size_t i = 0; i < mix.size(); ++i) {
        pcm[2 * i] = convert(mix.l[i]);
        pcm[2 * i + 1] = convert(mix.r[i]);
    }
    return pcm;
}

} // namespace synth
