// Extra coverage for libFuzzer where the code under test is a system library built without
// coverage instrumentation (stb_image, stb_vorbis from libstb): the harness turns what it can see
// of the outcome (failure reason, sizes, channels) into counters that libFuzzer treats like
// coverage, so inputs that reach different places of the decoder are kept apart in the corpus.
#pragma once

#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t FEATURE_COUNTERS = 4096;
// libFuzzer reads every counter in this section after each input.
__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t g_featureCounters[FEATURE_COUNTERS];

[[maybe_unused]] uint32_t mixFeature(uint32_t h, uint32_t v) {
    h ^= v + 0x9E3779B9u + (h << 6) + (h >> 2);
    return h;
}

[[maybe_unused]] uint32_t hashText(const char* text) {
    uint32_t h = 2166136261u;
    for (; text != nullptr && *text != '\0'; ++text) {
        h = (h ^ static_cast<uint8_t>(*text)) * 16777619u;
    }
    return h;
}

// Small numbers exactly, larger ones by their bit length.
[[maybe_unused]] uint32_t bucket(long long v) {
    if (v < 0) {
        return 1000;
    }
    if (v < 16) {
        return static_cast<uint32_t>(v);
    }
    uint32_t bits = 0;
    for (; v != 0; v >>= 1) {
        ++bits;
    }
    return 100 + bits;
}

[[maybe_unused]] void addFeature(uint32_t feature) {
    uint8_t& counter = g_featureCounters[feature % FEATURE_COUNTERS];
    if (counter < 255) {
        ++counter;
    }
}

} // namespace
