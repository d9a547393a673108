// Fuzz target: any bytes as the music file, through the music's load path: the Ogg check, the
// limits on the announced length and size, and the bounded decode, all as decodeMusic runs them
// for the player. Inputs that made the decoder itself fail stay in the corpus: the check must keep
// refusing them. What decodes must report the channels and rate the check let through, hold no
// more frames than the last page announced (and that within the limits), be readable to its end,
// and come out the same when decoded in parts on several threads.
//
// A checksum guards every page, so a mutated byte almost always ends at the check. The custom
// mutator below therefore also makes the checksums right again after libFuzzer's own mutations,
// and changes granule positions, which say where the parts' frames go: one page's or every page's
// from one on, up or down, equal to the page before, or -1.
#include "music_decoder.h"
#include "ogg_check.h"
#include "outcome_features.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sanitizer/lsan_interface.h>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr size_t PAGE_HEADER = 27;

// Offsets of the whole pages from the first byte on, as far as they run one after the other.
std::vector<size_t> pagesOf(const uint8_t* data, size_t size) {
    std::vector<size_t> at;
    for (size_t p = 0; size - p >= PAGE_HEADER && std::memcmp(data + p, "OggS", 4) == 0;) {
        const size_t segments = data[p + 26];
        if (size - p - PAGE_HEADER < segments) {
            break;
        }
        size_t length = PAGE_HEADER + segments;
        for (size_t i = 0; i < segments; ++i) {
            length += data[p + PAGE_HEADER + i];
        }
        if (size - p < length) {
            break;
        }
        at.push_back(p);
        p += length;
    }
    return at;
}

// Ogg's CRC32 (polynomial 0x04C11DB7, not reflected, from 0) over each whole page with its checksum
// field as zeros, written into the field.
void refreshChecksums(uint8_t* data, size_t size) {
    const std::vector<size_t> at = pagesOf(data, size);
    for (size_t k = 0; k < at.size(); ++k) {
        const size_t end = k + 1 < at.size() ? at[k + 1] : size;
        std::memset(data + at[k] + 22, 0, 4);
        uint32_t crc = 0;
        for (size_t i = at[k]; i < end; ++i) {
            crc ^= static_cast<uint32_t>(data[i]) << 24;
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            }
        }
        for (int i = 0; i < 4; ++i) {
            data[at[k] + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
        }
    }
}

uint64_t granuleAt(const uint8_t* page) {
    uint64_t g = 0;
    for (int i = 7; i >= 0; --i) {
        g = g << 8 | page[6 + i];
    }
    return g;
}

void setGranule(uint8_t* page, uint64_t g) {
    for (int i = 0; i < 8; ++i) {
        page[6 + i] = static_cast<uint8_t>(g >> (8 * i));
    }
}

// One lie about granule positions; false when the bytes hold no page to tell it on.
bool mutateGranules(uint8_t* data, size_t size, std::minstd_rand& random) {
    const std::vector<size_t> at = pagesOf(data, size);
    if (at.size() < 2) {
        return false;
    }
    const size_t page = 1 + random() % (at.size() - 1);
    const bool onwards = random() % 2 == 0;
    const uint64_t before = granuleAt(data + at[page - 1]);
    const uint64_t now = granuleAt(data + at[page]);
    static const int64_t steps[] = {1, 2, 64, 1024, 22050, 44100, 1 << 20};
    int64_t delta = steps[random() % (sizeof(steps) / sizeof(steps[0]))];
    switch (random() % 4) {
    case 0:
        delta = -delta;
        break;
    case 1:
        break;
    case 2:
        delta = static_cast<int64_t>(before - now); // the same as the page before
        break;
    default:
        delta = static_cast<int64_t>(~uint64_t{0} - now); // -1: no packet ends here
        break;
    }
    for (size_t k = page; k < (onwards ? at.size() : page + 1); ++k) {
        const uint64_t g = granuleAt(data + at[k]);
        if (g != ~uint64_t{0}) {
            setGranule(data + at[k], g + static_cast<uint64_t>(delta));
        }
    }
    return true;
}

} // namespace

// A quarter of the mutations are libFuzzer's alone, which reach the check's refusals of damaged
// pages; a quarter are libFuzzer's with the checksums made right; half are granule lies.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    const unsigned kind = random() % 4;
    if (kind >= 2 && mutateGranules(data, size, random)) {
        refreshChecksums(data, size);
        return size;
    }
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (kind != 0) {
        refreshChecksums(data, size);
    }
    return size;
}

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
        if (!music.samples.empty() || music.frames != 0) {
            std::abort();
        }
        return 0;
    }
    if (music.channels != stream.channels || music.rate != static_cast<int>(stream.rate) || music.frames <= 0 ||
        music.samples.size() != static_cast<size_t>(music.frames) * static_cast<size_t>(music.channels) ||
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
    // Each range told ready is read at both ends, as the analysis reads it; how many were told
    // keeps inputs decoded in parts apart from those that fall back to one decode.
    std::atomic<int> told{0};
    parts.onPart = [&told](const int16_t* samples, size_t first, size_t end, int channels) {
        volatile short ends = samples[0];
        ends = samples[(end - first) * static_cast<size_t>(channels) - 1];
        (void)ends;
        ++told;
    };
    DecodedMusic split;
    const std::string splitRefused = decodeMusic(data, size, split, parts);
    addFeature(mixFeature(4, static_cast<uint32_t>(told.load())));
    if (!splitRefused.empty()) {
        std::abort();
    }
    // Its whole buffer is readable too, however the parts went.
    sink = split.samples[0];
    sink = split.samples[static_cast<size_t>(split.frames) * static_cast<size_t>(split.channels) - 1];
    const size_t values = static_cast<size_t>(music.frames) * static_cast<size_t>(music.channels);
    if (split.frames != music.frames || split.channels != music.channels || split.samples.size() != values ||
        std::memcmp(split.samples.data(), music.samples.data(), values * sizeof(int16_t)) != 0) {
        std::abort();
    }
    return 0;
}
