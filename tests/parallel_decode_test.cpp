// The music decoded in parts on several threads against one decode from the start, byte for byte:
// real files made by sox and oggenc (mono to eight channels, several rates, lengths and qualities),
// splits anywhere, right on a page's end and on the analysis blocks, and the demo's own music.
#include "music_decoder.h"
#include "music_fixture.h"
#include "ogg_pages.h"
#include "process.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Decoded {
    std::string problem;
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;
    int parts = 0; // parts told ready: 1 for one decode from the start
};

Decoded decode(const std::string& bytes, DecodeOptions options) {
    DecodedMusic music;
    Decoded out;
    std::mutex lock;
    const auto told = options.onPart;
    options.onPart = [&](const int16_t* samples, size_t first, size_t end, int channels) {
        if (told) {
            told(samples, first, end, channels);
        }
        std::lock_guard<std::mutex> hold(lock);
        ++out.parts;
    };
    out.problem = decodeMusic(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), music, options);
    out.channels = music.channels;
    out.rate = music.rate;
    out.samples.assign(music.samples, music.samples + static_cast<size_t>(music.frames) * music.channels);
    std::free(music.samples);
    return out;
}

// The granule positions of the pages, read from their headers.
std::vector<uint64_t> granules(const std::string& bytes) {
    std::vector<uint64_t> out;
    for (const size_t at : oggPages(bytes)) {
        uint64_t g = 0;
        for (int i = 7; i >= 0; --i) {
            g = g << 8 | static_cast<uint8_t>(bytes[at + 6 + i]);
        }
        out.push_back(g);
    }
    return out;
}

// minParts: the parts the decode must really have made (a decode that fell back to one from the
// start would compare equal without testing anything).
void expectSame(const Decoded& serial, const Decoded& parallel, const std::string& what, int minParts = 2) {
    ASSERT_EQ(serial.problem, "") << what;
    EXPECT_GE(parallel.parts, minParts) << what;
    EXPECT_EQ(parallel.problem, "") << what;
    EXPECT_EQ(parallel.channels, serial.channels) << what;
    EXPECT_EQ(parallel.rate, serial.rate) << what;
    ASSERT_EQ(parallel.samples.size(), serial.samples.size()) << what;
    EXPECT_TRUE(std::memcmp(parallel.samples.data(), serial.samples.data(), serial.samples.size() * 2) == 0) << what;
}

TEST(ParallelDecode, EqualsOneDecodeOverATableOfFiles) {
    TempDir dir;
    const std::vector<OggSpec> cases = {
        {"mono8k", 8000, 1, 8000 * 7, {"pinknoise"}, {}, {}},
        {"stereo44", 44100, 2, 44100 * 9 + 17, {"sine", "100-5000", "pinknoise"}, {}, {}},
        {"stereo48low", 48000, 2, 48000 * 6, {"square", "220", "whitenoise"}, {}, {"-q", "-1"}},
        {"stereo22high", 22050, 2, 22050 * 5, {"sine", "440", "brownnoise"}, {}, {"-q", "10"}},
        {"quad", 44100, 4, 44100 * 4, {"sine", "200", "sine", "300", "pinknoise", "square", "50"}, {}, {}},
        {"eight96", 96000, 8, 96000 * 3,
         {"sine", "100", "sine", "200", "sine", "300", "sine", "400", "pinknoise", "whitenoise", "sine", "700",
          "square", "80"},
         {},
         {}},
        {"short", 44100, 2, 3000, {"sine", "440", "sine", "880"}, {}, {}},
    };
    for (const OggSpec& c : cases) {
        const std::string bytes = readFile(makeOgg(dir, c));
        ASSERT_FALSE(bytes.empty()) << c.name;
        const Decoded serial = decode(bytes, DecodeOptions{});
        ASSERT_GT(serial.samples.size(), 0u) << c.name;
        const size_t frames = serial.samples.size() / static_cast<size_t>(serial.channels);
        // Splits every few thousand frames, at odd places, and the automatic ones.
        for (const size_t step : {size_t{2048} * 3, size_t{7919}, frames / 2, frames / 3 + 1}) {
            DecodeOptions options;
            for (size_t at = step; at > 0 && at < frames; at += step) {
                options.splits.push_back(at);
            }
            expectSame(serial, decode(bytes, options), std::string(c.name) + " every " + std::to_string(step),
                       c.frames < 20000 ? 1 : 2);
        }
        DecodeOptions automatic;
        automatic.threads = 3;
        automatic.minPartFrames = 4096;
        automatic.partAlign = 2048;
        expectSame(serial, decode(bytes, automatic), std::string(c.name) + " automatic", c.frames < 20000 ? 1 : 2);
    }
}

TEST(ParallelDecode, SplitRightOnAPageEnd) {
    TempDir dir;
    const std::string bytes =
        readFile(makeOgg(dir, "edges", 44100, 2, 44100 * 6, {"sine", "100-9000", "pinknoise"}));
    const Decoded serial = decode(bytes, DecodeOptions{});
    const std::vector<uint64_t> g = granules(bytes);
    ASSERT_GT(g.size(), 8u);
    // Right on a page's granule, one frame before and one after, for a few pages.
    for (size_t page = 4; page + 1 < g.size(); page += 3) {
        for (const int delta : {-1, 0, 1}) {
            DecodeOptions options;
            options.splits = {static_cast<size_t>(static_cast<int64_t>(g[page]) + delta)};
            expectSame(serial, decode(bytes, options), "page " + std::to_string(page) + " " + std::to_string(delta));
        }
    }
}

TEST(ParallelDecode, TellsEveryFrameOnceAsItsPartIsReady) {
    TempDir dir;
    const std::string bytes = readFile(makeOgg(dir, "parts", 44100, 4, 44100 * 5,
                                               {"sine", "200", "sine", "300", "pinknoise", "square", "50"}));
    std::mutex lock;
    std::vector<int> told;
    std::vector<int16_t> seen;
    DecodeOptions options;
    options.splits = {2048 * 20, 2048 * 50, 2048 * 80};
    options.onPart = [&](const int16_t* samples, size_t first, size_t end, int channels) {
        std::lock_guard<std::mutex> hold(lock);
        if (told.size() < end) {
            told.resize(end);
            seen.resize(end * channels);
        }
        for (size_t f = first; f < end; ++f) {
            ++told[f];
        }
        std::memcpy(seen.data() + first * channels, samples, (end - first) * channels * 2);
    };
    std::atomic<uint64_t> done{0};
    options.framesDone = &done;
    const Decoded parallel = decode(bytes, options);
    ASSERT_EQ(parallel.problem, "");
    const size_t frames = parallel.samples.size() / 4;
    ASSERT_EQ(told.size(), frames);
    for (size_t f = 0; f < frames; ++f) {
        ASSERT_EQ(told[f], 1) << f;
    }
    EXPECT_EQ(seen, parallel.samples); // in the device's channel order, as the result
    EXPECT_EQ(done.load(), frames);
}

TEST(ParallelDecode, TheDemosMusic) {
    const std::string bytes = readFile(std::string(VELKRA_SOURCE_DIR) + "/data/music.ogg");
    ASSERT_FALSE(bytes.empty());
    const Decoded serial = decode(bytes, DecodeOptions{});
    for (const unsigned threads : {2u, 3u, 8u}) {
        DecodeOptions options;
        options.threads = threads;
        options.partAlign = 2048;
        expectSame(serial, decode(bytes, options), std::to_string(threads) + " threads", static_cast<int>(threads));
    }
}

} // namespace
