#include "music_decoder.h"

#include "ogg_check.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

// libstb already carries the decoder; this file needs its declarations only.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace {

// Vorbis and SDL order the channels of a surround stream differently. Entry i of a row is the
// Vorbis channel that goes to SDL's channel i; -1 rows are refused: Vorbis's 3 and 5 channels have a
// centre and no LFE, SDL's an LFE and no centre; and the decoder turns 5.1 streams (6 channels) into
// noise, which the encoder's own decoder does not (SDL 6 would be FL FR FC LFE BL BR, Vorbis 6 is
// FL FC FR RL RR LFE).
//   Vorbis 7: FL FC FR SL SR RC LFE     SDL 7: FL FR FC LFE BC SL SR
//   Vorbis 8: FL FC FR SL SR RL RR LFE  SDL 8: FL FR FC LFE BL BR SL SR
constexpr int NO_LAYOUT = -1;
constexpr int DEVICE_ORDER[9][8] = {
    {NO_LAYOUT},
    {0},
    {0, 1},
    {NO_LAYOUT},
    {0, 1, 2, 3},
    {NO_LAYOUT},
    {NO_LAYOUT},
    {0, 2, 1, 6, 5, 3, 4},
    {0, 2, 1, 7, 5, 6, 3, 4},
};

void toDeviceOrder(int16_t* samples, size_t frames, int channels) {
    const int* order = DEVICE_ORDER[channels];
    int16_t frame[8];
    for (size_t f = 0; f < frames; ++f) {
        int16_t* s = samples + f * channels;
        std::copy(s, s + channels, frame);
        for (int c = 0; c < channels; ++c) {
            s[c] = frame[order[c]];
        }
    }
}

std::string limitProblem(const OggVorbisStream& stream) {
    if (stream.channels == 6) {
        return "6 channels (5.1 streams do not decode correctly here)";
    }
    if (stream.channels < 1 || stream.channels > 8 || DEVICE_ORDER[stream.channels][0] == NO_LAYOUT) {
        return std::to_string(stream.channels) + " channels (the audio device has no layout for them)";
    }
    if (stream.frames == 0) {
        return "no audio";
    }
    if (stream.frames > MAX_MUSIC_SECONDS * stream.rate) {
        // Whole seconds, rounded up: a frame past the limit must not read as exactly the limit.
        const uint64_t seconds = stream.frames / stream.rate + (stream.frames % stream.rate != 0 ? 1 : 0);
        return "too long: " + std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) +
               " s (at most " + std::to_string(MAX_MUSIC_SECONDS / 60) + " min)";
    }
    // The player counts bytes in an int; an hour of many channels at a high rate does not fit.
    const uint64_t bytes = stream.frames * static_cast<uint64_t>(stream.channels) * 2;
    if (bytes > static_cast<uint64_t>(INT_MAX)) {
        return "too large to play: " + std::to_string(bytes >> 20) + " MiB of samples (at most " +
               std::to_string(INT_MAX >> 20) + " MiB)";
    }
    return "";
}

} // namespace

std::string decodeMusic(const uint8_t* data, size_t size, DecodedMusic& music) {
    music = DecodedMusic{};
    if (size > static_cast<size_t>(INT_MAX)) {
        return "too large to decode";
    }
    OggVorbisStream stream;
    std::string problem = checkOggVorbis(data, size, &stream);
    if (problem.empty()) {
        problem = limitProblem(stream);
    }
    if (!problem.empty()) {
        return problem;
    }
    int error = 0;
    stb_vorbis* vorbis = stb_vorbis_open_memory(data, static_cast<int>(size), &error, nullptr);
    if (vorbis == nullptr) {
        return "the decoder refuses it (error " + std::to_string(error) + ")";
    }
    const int channels = stream.channels;
    // The buffer grows as the audio really comes, never past the announced length: a last page that
    // promises an hour of a few seconds' file costs a few seconds' memory.
    const size_t limit = static_cast<size_t>(stream.frames);
    size_t capacity = std::min<size_t>(limit, 1u << 16);
    size_t got = 0;
    auto* samples = static_cast<int16_t*>(std::malloc(capacity * channels * sizeof(int16_t)));
    while (samples != nullptr) {
        if (got == capacity) {
            if (capacity == limit) {
                break;
            }
            capacity = std::min(limit, capacity * 2);
            auto* grown = static_cast<int16_t*>(std::realloc(samples, capacity * channels * sizeof(int16_t)));
            if (grown == nullptr) {
                std::free(samples);
                samples = nullptr;
                break;
            }
            samples = grown;
        }
        const int n = stb_vorbis_get_samples_short_interleaved(vorbis, channels, samples + got * channels,
                                                               static_cast<int>((capacity - got) * channels));
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    stb_vorbis_close(vorbis);
    if (samples == nullptr) {
        return "out of memory for " + std::to_string(limit) + " sample frames";
    }
    // A stream cut right after its headers is no music either: the demo would end at once.
    if (got == 0) {
        std::free(samples);
        return "no audio";
    }
    if (channels > 2) {
        toDeviceOrder(samples, got, channels);
    }
    music.channels = channels;
    music.rate = static_cast<int>(stream.rate);
    music.frames = static_cast<int>(got);
    music.samples = samples;
    return "";
}
