// Building blocks of the music generator: a seeded PRNG, band-limited oscillators, a state-variable
// filter, envelope shapes and the stereo buffer every voice renders into.
// Deliberately no global state and no clock: a voice built from the same seed gives the same samples.
// Single-threaded: each object belongs to the one voice or bus that uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace synth {

constexpr int SAMPLE_RATE = 44100;
constexpr double PI = 3.14159265358979323846;

// splitmix64: small, seedable and identical on every platform, unlike std::rand or the std
// distributions, whose output is up to the library.
class Rng {
  public:
    explicit Rng(uint64_t seed) : _state(seed) {}
    uint64_t next();
    float uniform(); // [0, 1)
    float bipolar(); // [-1, 1)

  private:
    uint64_t _state;
};

float midiToHz(float note);
float dbToGain(float db);
float softClip(float x); // tanh-like saturation that never exceeds ±1

// Sawtooth with PolyBLEP corrections at the wrap, so high notes do not alias into the treble.
class Saw {
  public:
    Saw() = default;
    explicit Saw(double phase) : _phase(phase) {}
    float next(double hz);

  private:
    double _phase = 0.0;
};

// Square wave (50 % duty), band-limited the same way.
class Square {
  public:
    Square() = default;
    explicit Square(double phase) : _phase(phase) {}
    float next(double hz);

  private:
    double _phase = 0.0;
};

class Sine {
  public:
    Sine() = default;
    explicit Sine(double phase) : _phase(phase) {}
    float next(double hz);

  private:
    double _phase = 0.0;
};

// Zero-delay-feedback state-variable filter: stays stable while its cutoff is swept every sample.
class Svf {
  public:
    struct Out {
        float low, band, high;
    };
    void set(float hz, float q); // cutoff is clamped below Nyquist; q 0.5 = soft, 5+ = resonant
    Out process(float x);

  private:
    float _k = 1.0f, _a1 = 0.0f, _a2 = 0.0f, _a3 = 0.0f;
    float _ic1 = 0.0f, _ic2 = 0.0f;
};

// Envelope shapes as functions of the time since the note started, in seconds.
float adsr(float t, float gate, float attack, float decay, float sustain, float release);
float decayEnv(float t, float attack, float tau); // linear attack, then exponential decay

// Equal-power pan law: a centred voice gets 0.707 in each channel, so moving it keeps its loudness.
struct Pan {
    float l, r;
    explicit Pan(float position = 0.0f); // -1 left … +1 right
};

// A whole-song stereo buffer. Voices add into it at absolute sample positions; writes past the end
// are dropped, so a tail that outlives the song needs no special care.
struct Stereo {
    std::vector<float> l, r;

    explicit Stereo(size_t frames = 0) : l(frames, 0.0f), r(frames, 0.0f) {}
    size_t size() const { return l.size(); }
    void add(long at, float left, float right);
    void add(long at, float v, const Pan& pan) { add(at, v * pan.l, v * pan.r); }
    void mix(const Stereo& other, float gain);
    void scale(float gain);
    void clear();
};

} // namespace synth
