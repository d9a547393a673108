// Fuzz target: any bytes as the music file, through the music's load path: the Ogg check, the
// limits on the announced length and size, and the bounded decode, all as decodeMusic runs them
// for the player. Inputs that made the decoder itself fail stay in the corpus: the check must keep
// refusing them. What decodes must report the channels and rate the check let through, hold no
// more frames than the last page announced (and that within the limits), be readable to its end,
// and come out the same when decoded in parts on several threads.
#include "music_decoder.h"
#include "ogg_check.h"
#include "outcome_features.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sanitizer/lsan_interface.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OggVorbisStream stream;
    const std::string problem = checkOggVorbis(data, size, &stream);
    addFeature(mixFeature(3, static_cast<uint32_t>(problem.size())));
    if (!problem.empty() || size > static_cast<size_t>(INT_MAX)) {
        return 0;
    }
    // The program ends as soon as the decoder rejects the file, so what the decoder leaks while
    // rejecting one (its setup parser does, on several error paths) cannot pile up. Those
    // allocations are left out of leak checking; everything done with a file it accepts is checked.
    int error = 0;
    stb_vorbis* probe = nullptr;
    {
        __lsan::ScopedDisabler untracked;
        probe = stb_vorbis_open_memory(data, static_cast<int>(size), &error, nullptr);
    }
    addFeature(mixFeature(1, static_cast<uint32_t>(error)));
    if (probe == nullptr) {
        return 0;
    }
    stb_vorbis_close(probe);

    DecodedMusic music;
    const std::string refused = decodeMusic(data, size, music);
    addFeature(mixFeature(2, bucket(music.frames)));
    if (!refused.empty()) {
        if (music.samples != nullptr || music.frames != 0) {
            std::abort();
        }
        return 0;
    }
    if (music.channels != stream.channels || music.rate != static_cast<int>(stream.rate) || music.frames <= 0 ||
        static_cast<uint64_t>(music.frames) > stream.frames || stream.frames > MAX_MUSIC_SECONDS * stream.rate ||
        stream.frames * stream.channels * 2 > static_cast<uint64_t>(INT_MAX)) {
        std::abort();
    }
    volatile short sink = music.samples[0];
    sink = music.samples[static_cast<size_t>(music.frames) * static_cast<size_t>(music.channels) - 1];
    (void)sink;
    // The same stream decoded in small parts on several threads must give the same samples, bit
    // for bit, however its pages fall.
    DecodeOptions parts;
    parts.threads = 3;
    parts.minPartFrames = 1;
    DecodedMusic split;
    const std::string splitRefused = decodeMusic(data, size, split, parts);
    const size_t values = static_cast<size_t>(music.frames) * static_cast<size_t>(music.channels);
    if (!splitRefused.empty() || split.frames != music.frames || split.channels != music.channels ||
        std::memcmp(split.samples, music.samples, values * sizeof(int16_t)) != 0) {
        std::abort();
    }
    std::free(split.samples);
    std::free(music.samples);
    return 0;
}
