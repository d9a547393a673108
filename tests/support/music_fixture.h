// Real music for tests: Ogg files made by sox's synth and oggenc, their samples decoded by the same
// decoder the player uses (called on its own, the exact reference for what the device receives),
// and SDL's disk audio driver set up to write the device stream to a file.
#pragma once

#include "process.h"

#include <cstdint>
#include <string>
#include <vector>

struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples; // interleaved
    int frames() const { return channels > 0 ? static_cast<int>(samples.size()) / channels : 0; }
    std::string bytes() const {
        return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(int16_t));
    }
};

// An Ogg file of `frames` sample frames made by sox's synth (one generator per channel), then
// sox's `effects` and 3 dB less gain, through oggenc with `oggencOptions`; an empty string (and a
// test failure) when a tool fails.
std::string makeOgg(const TempDir& dir, const std::string& name, int rate, int channels, int frames,
                    const std::vector<std::string>& synth, const std::vector<std::string>& effects = {},
                    const std::vector<std::string>& oggencOptions = {});

// One file of a table of cases, as makeOgg is given it.
struct OggSpec {
    const char* name;
    int rate;
    int channels;
    int frames;
    std::vector<std::string> synth;
    std::vector<std::string> effects;
    std::vector<std::string> oggencOptions;
};
std::string makeOgg(const TempDir& dir, const OggSpec& spec);

// The samples the player's decoder makes of the file.
Pcm stbDecode(const std::string& ogg);

// SDL up with the given audio driver; for "disk", the device stream goes to streamFile at a pace
// of one buffer per delayMs. False (and a test failure) when SDL does not come up.
bool startAudio(const char* driver, const std::string& streamFile, int delayMs = 5);
