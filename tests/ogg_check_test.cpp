// checkOggVorbis on real files made by sox and oggenc, and on such a file with one thing damaged;
// the damaged pages get fresh checksums (except where the checksum is the point), so that what the
// check has to find is the damage itself. Also: the inputs that broke the decoder stay refused.
#include "ogg_check.h"
#include "music_fixture.h"
#include "ogg_pages.h"
#include "process.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The bytes of 50 ms of a sine at the given rate and channel count, encoded with oggencOptions.
std::string oggBytes(const TempDir& dir, const std::string& name, int rate, int channels,
                     const std::vector<std::string>& oggencOptions = {}) {
    return readFile(makeOgg(dir, name, rate, channels, rate / 20, {"sine", "300"}, {}, oggencOptions));
}

std::string check(const std::string& bytes) {
    return checkOggVorbis(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void put32(std::string& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        d[at + i] = static_cast<char>(v >> (8 * i));
    }
}

class OggCheck : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<TempDir>();
        // Three pages: the identification header; the comment header (one comment, TITLE=velkra)
        // and the setup header; the audio with the end flag.
        stereo = oggBytes(*dir, "stereo", 11025, 2, {"-c", "TITLE=velkra"});
    }
    static void TearDownTestSuite() { dir.reset(); }

    static std::unique_ptr<TempDir> dir;
    static std::string stereo;
};
std::unique_ptr<TempDir> OggCheck::dir;
std::string OggCheck::stereo;

TEST_F(OggCheck, PassesWhatTheEncoderMakesWithinTheDevicesChannelsAndRates) {
    EXPECT_EQ(check(stereo), "");
    EXPECT_EQ(check(oggBytes(*dir, "mono8k", 8000, 1)), "");
    EXPECT_EQ(check(oggBytes(*dir, "mono44k", 44100, 1)), "");
    EXPECT_EQ(check(oggBytes(*dir, "eight48k", 48000, 8)), "");
    EXPECT_EQ(check(oggBytes(*dir, "nine", 8000, 9)), "identification header: 9 channels (the audio device plays 1 to 8)");
    EXPECT_EQ(check(oggBytes(*dir, "slow", 7000, 1)), "identification header: rate 7000");
}

TEST_F(OggCheck, FindsEachKindOfDamage) {
    const std::vector<size_t> at = oggPages(stereo);
    ASSERT_EQ(at.size(), 3u);
    const size_t id = at[0] + 28;                                           // identification packet
    const size_t comment = at[1] + 27 + static_cast<uint8_t>(stereo[at[1] + 26]); // comment packet
    const size_t vendorLength = comment + 7;
    // The vendor string's length is the encoder's own: read from its field, little-endian.
    size_t vendorBytes = 0;
    for (int i = 3; i >= 0; --i) {
        vendorBytes = vendorBytes << 8 | static_cast<uint8_t>(stereo[vendorLength + i]);
    }
    ASSERT_EQ(stereo.substr(vendorLength + 4, 8), "Xiph.Org");
    const size_t count = vendorLength + 4 + vendorBytes;
    ASSERT_EQ(stereo.substr(count + 8, 12), "TITLE=velkra");
    const size_t setup = count + 4 + 4 + 12 + 1;
    ASSERT_EQ(stereo.substr(setup, 7), "\x05vorbis");

    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;
        bool refresh; // recompute the checksums afterwards
        std::string reason;
    };
    const std::string end = std::to_string(stereo.size());
    const Damage damages[] = {
        {"empty", [](std::string& d) { d.clear(); }, false, "empty"},
        {"a WAV file", [](std::string& d) { d = "RIFF" + d; }, false, "no Ogg page"},
        {"cut", [](std::string& d) { d.resize(d.size() - 10); }, false, "page 3: cut short"},
        {"cut in a page header", [&](std::string& d) { d.resize(at[2] + 20); }, false, "page 3: cut short"},
        {"bytes after the last page", [](std::string& d) { d += "junk"; }, false,
         "page 4: no Ogg page at byte " + end},
        {"an audio byte changed", [](std::string& d) { d[d.size() - 5] ^= 0x10; }, false, "page 3: bad checksum"},
        {"stream version 1", [](std::string& d) { d[4] = 1; }, true, "page 1: unsupported version"},
        {"an unknown flag", [&](std::string& d) { d[at[2] + 5] |= 0x08; }, true, "page 3: unknown flags"},
        {"no begin flag", [](std::string& d) { d[5] = 0; }, true, "page 1: no begin flag"},
        {"a second begin flag", [&](std::string& d) { d[at[1] + 5] |= 0x02; }, true, "page 2: second begin flag"},
        {"another serial number", [&](std::string& d) { d[at[2] + 14] ^= 1; }, true, "page 3: another stream"},
        {"a page skipped", [&](std::string& d) { d[at[2] + 18] += 1; }, true, "page 3: out of sequence"},
        {"a stray continuation flag", [&](std::string& d) { d[at[2] + 5] |= 0x01; }, true,
         "page 3: continuation flag does not match"},
        {"an early end flag", [&](std::string& d) { d[at[1] + 5] |= 0x04; }, true,
         "page 3: after the end of the stream"},
        // A recording cut between two pages: whole pages, a length on the last one; it plays.
        {"no end flag", [&](std::string& d) { d[at[2] + 5] &= ~0x04; }, true, ""},
        {"a second stream chained after the first", [](std::string& d) { d += d; }, false,
         "page 4: a chained stream follows (only one is played)"},
        // -1 says that no packet ends on the page, which cannot be true of the last one.
        {"no length on the last page", [&](std::string& d) { d.replace(at[2] + 6, 8, 8, '\xFF'); }, true,
         "last page: no length (granule position -1)"},
        {"Vorbis version 1", [&](std::string& d) { put32(d, id + 7, 1); }, true,
         "identification header: unsupported Vorbis version"},
        {"no channels", [&](std::string& d) { d[id + 11] = 0; }, true, "identification header: 0 channels (the audio device plays 1 to 8)"},
        {"rate 0", [&](std::string& d) { put32(d, id + 12, 0); }, true, "identification header: rate 0"},
        {"rate 192001", [&](std::string& d) { put32(d, id + 12, 192001); }, true,
         "identification header: rate 192001"},
        {"short block longer than long", [&](std::string& d) { d[id + 28] = static_cast<char>(0x9B); }, true,
         "identification header: block sizes"},
        {"long block of 2^14", [&](std::string& d) { d[id + 28] = static_cast<char>(0xE8); }, true,
         "identification header: block sizes"},
        {"short block of 2^5", [&](std::string& d) { d[id + 28] = static_cast<char>(0xB5); }, true,
         "identification header: block sizes"},
        {"identification framing bit", [&](std::string& d) { d[id + 29] = 0; }, true,
         "identification header: framing bit"},
        {"vendor length past the packet", [&](std::string& d) { put32(d, vendorLength, 0xFFFFFFFFu); }, true,
         "comment header: vendor length"},
        {"comment count past the packet", [&](std::string& d) { put32(d, count, 0x40000000u); }, true,
         "comment header: comment count"},
        {"comment length past the packet", [&](std::string& d) { put32(d, count + 4, 14); }, true,
         "comment header: comment length"},
        {"comment framing bit", [&](std::string& d) { d[setup - 1] = 0; }, true, "comment header: framing bit"},
        {"no setup header", [&](std::string& d) { d[setup] = 4; }, true, "setup header: missing"},
        {"no comment header", [&](std::string& d) { d[comment] = 5; }, true, "comment header: missing"},
        {"no identification header", [&](std::string& d) { d[id] = 3; }, true, "identification header: missing"},
        // Page 1 with a second, empty packet after the identification header.
        {"a second packet on page 1",
         [&](std::string& d) {
             d[at[0] + 26] = 2;
             d.insert(at[0] + 28, 1, '\0');
         },
         true, "identification header: not alone on the first page"},
        // The identification header's lacing value 255 with the bytes to match: its packet goes on
        // past page 1.
        {"identification header going on past page 1",
         [&](std::string& d) {
             d[at[0] + 27] = static_cast<char>(255);
             d.insert(at[1], 255 - 30, '\0');
         },
         true, "identification header: not alone on the first page"},
        // An empty packet after the setup header on page 2.
        {"a packet after the setup header on its page",
         [&](std::string& d) {
             const size_t segments = static_cast<uint8_t>(d[at[1] + 26]);
             d[at[1] + 26] = static_cast<char>(segments + 1);
             d.insert(at[1] + 27 + segments, 1, '\0');
         },
         true, "setup header: does not end its page"},
        // The last lacing value 255 with the bytes to match: the last packet never ends.
        {"last packet unfinished",
         [&](std::string& d) {
             const size_t segments = static_cast<uint8_t>(d[at[2] + 26]);
             const size_t last = at[2] + 27 + segments - 1;
             const size_t missing = 255 - static_cast<uint8_t>(d[last]);
             d[last] = static_cast<char>(255);
             d.append(missing, '\0');
         },
         true, "last packet unfinished"},
        {"only the identification header, then the end",
         [&](std::string& d) {
             d.resize(at[1]);
             d[5] |= 0x04;
         },
         true, "headers incomplete"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::string d = stereo;
        damage.apply(d);
        if (damage.refresh) {
            refreshOggChecksums(d);
        }
        EXPECT_EQ(check(d), damage.reason);
    }
}

// What a passing check reports, against what sox says it wrote: channels, rate and sample frames.
TEST_F(OggCheck, ReportsChannelsRateAndLengthOfWhatPasses) {
    struct Case {
        int rate;
        int channels;
    };
    for (const Case c : {Case{11025, 2}, Case{48000, 6}, Case{96000, 1}}) {
        const std::string name = "info" + std::to_string(c.rate) + "_" + std::to_string(c.channels);
        const std::string bytes = oggBytes(*dir, name, c.rate, c.channels);
        const ProcessResult soxi = runProcess({"soxi", "-s", dir->file(name + ".wav")});
        ASSERT_EQ(soxi.exitCode, 0) << soxi.err;
        OggVorbisStream stream;
        ASSERT_EQ(checkOggVorbis(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &stream), "");
        EXPECT_EQ(stream.channels, c.channels);
        EXPECT_EQ(stream.rate, static_cast<uint32_t>(c.rate));
        EXPECT_EQ(stream.frames, std::stoull(soxi.out)) << name;
    }
}

// The fuzzer's finds that made the decoder itself fail (huge or negative allocations from lengths in
// the comment header, a null pointer freed on the way out) stay in its corpus; the check must go on
// refusing every one of them.
TEST(OggCheckCorpus, RefusesTheInputsThatBrokeTheDecoder) {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sourcePath("fuzz/corpus/ogg"))) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("decoder-fault-", 0) == 0) {
            ++found;
            EXPECT_NE(check(readFile(entry.path().string())), "") << name;
        }
    }
    EXPECT_GT(found, 0);
}

} // namespace
