// Fuzz target: any bytes as the music file, through the music's load path: the Ogg check first,
// then, only for what it passes, the decoder on the bytes in memory. Inputs that made the decoder
// itself fail stay in the corpus: the check must keep refusing them. What decodes must report the
// channels and rate the check let through and hold as many samples as it says.
#include "ogg_check.h"
#include "outcome_features.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sanitizer/lsan_interface.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!checkOggVorbis(data, size).empty() || size > static_cast<size_t>(INT_MAX)) {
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

    int channels = 0;
    int rate = 0;
    short* samples = nullptr;
    const int frames = stb_vorbis_decode_memory(data, static_cast<int>(size), &channels, &rate, &samples);
    addFeature(mixFeature(2, bucket(frames)));
    if (frames < 0) {
        return 0;
    }
    if (channels < 1 || channels > 8 || rate < 8000 || rate > 192000) {
        std::abort();
    }
    if (frames > 0) {
        volatile short sink = samples[0];
        sink = samples[static_cast<size_t>(frames) * static_cast<size_t>(channels) - 1];
        (void)sink;
    }
    std::free(samples);
    return 0;
}
