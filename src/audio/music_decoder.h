// The music's bytes to interleaved 16-bit samples, within fixed bounds: the Ogg check first, then
// the length the last page announces is held against the limits, and the decoder never writes past
// that length, so no file can make it grow without end. It does not read files or open a device.
// Any thread, one call at a time per buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct DecodedMusic {
    int channels = 0;
    int rate = 0;
    int frames = 0;             // sample frames in samples
    int16_t* samples = nullptr; // frames * channels values, from malloc; the caller frees it
};

inline constexpr uint64_t MAX_MUSIC_SECONDS = 60 * 60;

// "" and the decoded music in the audio device's channel order, or a short reason and nothing
// allocated: the check's reasons, "3 channels (the audio device has no layout for them)" (also 5), "6
// channels (5.1 streams do not decode correctly here)", "no audio", "too long: 61 min 0 s (at most 60 min)", "too large to play: ..." when the samples would not
// fit the player's 32-bit byte counters, or the decoder's own refusal.
std::string decodeMusic(const uint8_t* data, size_t size, DecodedMusic& music);
