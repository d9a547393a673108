// The music decoded in parts on several threads against one decode from the start, byte for byte:
// real files made by sox and oggenc (mono to eight channels, several rates, lengths and qualities),
// splits anywhere, right on a page's end and on the analysis blocks, the demo's own music, and files
// whose pages lie about their granule positions.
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
    EXPECT_EQ(music.samples.size(), static_cast<size_t>(music.frames) * music.channels);
    out.samples = std::move(music.samples);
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

// Granule positions that lie, each page's checksum made right again so that the check lets the
// file through. The parts place their frames by the granules, so wherever one lies the decode must
// still come out as one decode from the start does: the frames the decoder makes of the packets,
// which ignores the granules, up to the length the last page announces. The reference is the
// decoder run on its own over the unaltered file; where the last page still tells the truth, the
// frame count is also oggdec's.
TEST(ParallelDecode, LyingGranulesGiveWhatOneDecodeGives) {
    TempDir dir;
    const int frames = 44100 * 20;
    const std::string clean = makeOgg(dir, "lies", 44100, 2, frames, {"sine", "100-5000", "pinknoise"});
    ASSERT_FALSE(clean.empty());
    const Pcm reference = stbDecode(clean);
    ASSERT_EQ(reference.frames(), frames);
    const std::string cleanBytes = readFile(clean);
    const size_t pages = oggPages(cleanBytes).size();
    ASSERT_GT(pages, 40u);
    const std::vector<uint64_t> truth = granules(cleanBytes);

    struct Lie {
        const char* what;
        size_t first; // pages first to last, counted from 1
        size_t last;
        int64_t delta;
    };
    const size_t end = pages;
    const std::vector<Lie> lies = {
        {"page 20 lowered by half a second", 20, 20, -22050},
        {"page 20 raised by half a second", 20, 20, 22050},
        {"page 4 raised by half a second", 4, 4, 22050},
        {"pages from 20 on raised by half a second", 20, end, 22050},
        {"pages from 5 on lowered by half a second", 5, end, -22050},
        {"pages from 13 on lowered by half a second", 13, end, -22050},
        {"page 30 before page 29 (going backwards)", 30, 30, -100000},
        {"pages from 30 on a page's length behind", 30, end,
         static_cast<int64_t>(truth[28]) - static_cast<int64_t>(truth[29])},
        {"the last page lowered by half a second", end, end, -22050},
    };
    for (const Lie& lie : lies) {
        std::string bytes = cleanBytes;
        shiftGranules(bytes, lie.first, lie.last, lie.delta);
        const std::string file = dir.file("lying.ogg");
        writeFile(file, bytes);
        // Reviewed: a last page that lies lower cuts the music there (the buffer is never larger
        // than the announced length); one that lies higher changes nothing.
        const size_t expected = lie.last == end && lie.delta < 0 ? static_cast<size_t>(frames + lie.delta)
                                                                 : static_cast<size_t>(frames);
        const Decoded serial = decode(bytes, DecodeOptions{});
        ASSERT_EQ(serial.problem, "") << lie.what;
        ASSERT_EQ(serial.samples.size(), expected * 2) << lie.what;
        EXPECT_TRUE(std::memcmp(serial.samples.data(), reference.samples.data(), expected * 2 * 2) == 0) << lie.what;
        if (lie.last != end) {
            const ProcessResult r = runProcess({"oggdec", "-Q", "-R", "-o", dir.file("lying.raw"), file});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(readFile(dir.file("lying.raw")).size(), expected * 2 * 2) << lie.what << ": oggdec";
        }

        std::vector<DecodeOptions> ways;
        for (const unsigned threads : {2u, 3u}) {
            DecodeOptions automatic;
            automatic.threads = threads;
            automatic.minPartFrames = 4096;
            automatic.partAlign = 2048;
            ways.push_back(automatic);
        }
        DecodeOptions often;
        for (size_t at = 7919; at < expected; at += 7919) {
            often.splits.push_back(at);
        }
        ways.push_back(often);
        // Right where the lying page says it ends and where it really ends, so that a part starts
        // from it.
        const std::vector<uint64_t> said = granules(bytes);
        for (const uint64_t at : {said[lie.first - 1], truth[lie.first - 1], truth[lie.first - 1] + 1}) {
            if (at > 0 && at < expected) {
                DecodeOptions there;
                there.splits = {static_cast<size_t>(at)};
                ways.push_back(there);
            }
        }
        for (size_t w = 0; w < ways.size(); ++w) {
            expectSame(serial, decode(bytes, ways[w]), std::string(lie.what) + ", way " + std::to_string(w), 1);
        }
    }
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
