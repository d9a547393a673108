// Bus effects: a plate-like reverb, a ping-pong echo, a swept low-pass for builds, and the kick-keyed
// ducking that makes pads and bass breathe with the drums.
// They process whole-song buffers offline; nothing here runs in real time. Single-threaded.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "dsp.h"

namespace synth {

// Eight damped feedback combs and four all-passes per channel, the right channel's delays a little
// longer than the left so the tail is wide.
class Reverb {
  public:
    Reverb(float roomSize, float damping);
    void process(const Stereo& in, Stereo& out, float wet); // adds the tail of in to out

  private:
    struct Comb {
        std::vector<float> buffer;
        size_t pos = 0;
        float store = 0.0f;
    };
    struct Allpass {
        std::vector<float> buffer;
        size_t pos = 0;
    };
    float _feedback, _damping;
    std::array<Comb, 8> _combL, _combR;
    std::array<Allpass, 4> _allpassL, _allpassR;
};

// Echo that starts on the left and bounces to the right; the feedback path is darkened each pass.
void pingPong(const Stereo& in, Stereo& out, double delaySeconds, float feedback, float wet);

// Low-pass the bus with a cutoff given per sample position (evaluated every 32 samples).
void lowpassSweep(Stereo& bus, const std::function<float(long)>& cutoff, float q);
void highpass(Stereo& bus, float hz);

// 0…1 per sample: jumps up over a few milliseconds at each kick and falls back with releaseSeconds.
std::vector<float> duckEnvelope(size_t frames, const std::vector<long>& kicks, float releaseSeconds);
void duck(Stereo& bus, const std::vector<float>& envelope, float depth);

} // namespace synth
