// decodeMusic on real files made by sox and oggenc, some with the length on their last page
// changed: the limits on length and size, and a decode that stops at the announced length and
// otherwise gives exactly what the decoder's own whole-file decode gives; and the same decode done a
// slice at a time (MusicDecodeSteps, the web page's).
#include "music_decoder.h"
#include "ogg_pages.h"
#include "process.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace {

std::string makeOgg(const TempDir& dir, int rate, int channels) {
    const std::string name = std::to_string(rate) + "_" + std::to_string(channels);
    const std::string wav = dir.file(name + ".wav");
    const std::string ogg = dir.file(name + ".ogg");
    ProcessResult r = runProcess({"sox", "-D", "-r", std::to_string(rate), "-c", std::to_string(channels), "-n", "-b",
                                  "16", wav, "synth", "0.3", "sine", "300"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = runProcess({"oggenc", "-Q", "-o", ogg, wav});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readFile(ogg);
}

std::string decode(const std::string& bytes, DecodedMusic& music) {
    return decodeMusic(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), music);
}

// The decoder's own unbounded whole-file decode, as the reference.
std::vector<int16_t> wholeDecode(const std::string& bytes) {
    int channels = 0, rate = 0;
    short* out = nullptr;
    const int frames = stb_vorbis_decode_memory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &channels, &rate, &out);
    std::vector<int16_t> samples;
    if (frames > 0) {
        samples.assign(out, out + static_cast<size_t>(frames) * channels);
    }
    std::free(out);
    return samples;
}

TEST(MusicDecoder, RefusesWhatIsTooLongOrTooLargeAndNamesWhy) {
    TempDir dir;
    const std::string stereo = makeOgg(dir, 11025, 2);
    const std::string eight = makeOgg(dir, 96000, 8);
    const std::string three = makeOgg(dir, 44100, 3);
    const std::string five = makeOgg(dir, 44100, 5);
    const std::string six = makeOgg(dir, 48000, 6);
    struct Case {
        const char* name;
        const std::string& source;
        uint64_t lastGranule;
        std::string reason;
    };
    const Case cases[] = {
        {"61 minutes", stereo, 61ull * 60 * 11025, "too long: 61 min 0 s (at most 60 min)"},
        {"one frame past an hour", stereo, 3600ull * 11025 + 1, "too long: 60 min 1 s (at most 60 min)"},
        // The largest length that is not -1 (figures worked out apart from the program).
        {"the largest length", stereo, 0xFFFFFFFFFFFFFFFEull, "too long: 27886234427376 min 30 s (at most 60 min)"},
        // 50 min * 60 s * 96000 Hz * 8 channels * 2 bytes = 4608000000 bytes = 4394.5 MiB.
        {"50 minutes of 8 channels at 96 kHz", eight, 50ull * 60 * 96000,
         "too large to play: 4394 MiB of samples (at most 2047 MiB)"},
        {"no audio", stereo, 0, "no audio"},
        // A centre and no LFE in Vorbis, an LFE and no centre in SDL: no faithful layout.
        {"3 channels", three, 1000, "3 channels (the audio device has no layout for them)"},
        {"5 channels", five, 1000, "5 channels (the audio device has no layout for them)"},
        {"6 channels", six, 1000, "6 channels (5.1 streams do not decode correctly here)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.source;
        setLastGranule(bytes, c.lastGranule);
        DecodedMusic music;
        EXPECT_EQ(decode(bytes, music), c.reason);
        EXPECT_TRUE(music.samples.empty());
        EXPECT_EQ(music.frames, 0);
    }
}

TEST(MusicDecoder, DecodesLikeTheWholeFileDecodeAndNeverPastTheAnnouncedLength) {
    TempDir dir;
    const std::string mono = makeOgg(dir, 22050, 1);
    const std::string quad = makeOgg(dir, 48000, 4); // the same channel order in Vorbis and SDL
    struct Case {
        const char* name;
        const std::string& source;
        uint64_t lastGranule; // 0: as encoded
        int channels;
        int rate;
    };
    const Case cases[] = {
        {"mono as encoded", mono, 0, 1, 22050},
        {"4 channels as encoded", quad, 0, 4, 48000},
        // An hour announced for 0.3 s: allowed, and the memory follows the real audio.
        {"an hour announced", mono, 3600ull * 22050, 1, 22050},
        {"100 frames announced", quad, 100, 4, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.source;
        if (c.lastGranule != 0) {
            setLastGranule(bytes, c.lastGranule);
        }
        DecodedMusic music;
        ASSERT_EQ(decode(bytes, music), "");
        EXPECT_EQ(music.channels, c.channels);
        EXPECT_EQ(music.rate, c.rate);
        const std::vector<int16_t>& got = music.samples;
        ASSERT_EQ(got.size(), static_cast<size_t>(music.frames) * c.channels);
        // The reference decodes the original stream: a shortened length must only cut it.
        std::vector<int16_t> expected = wholeDecode(c.lastGranule == 100 ? c.source : bytes);
        ASSERT_FALSE(expected.empty());
        if (c.lastGranule == 100) {
            EXPECT_LE(music.frames, 100);
            EXPECT_GT(music.frames, 0);
            expected.resize(got.size());
        }
        EXPECT_TRUE(got == expected) << got.size() << " samples, expected " << expected.size();
    }
}

// The page decodes a slice per frame: any slice size gives the samples of the decoder's own
// whole-file decode, and the refusals read as decodeMusic's.
TEST(MusicDecoder, DecodesInSlicesLikeTheWholeFileDecode) {
    TempDir dir;
    const std::string mono = makeOgg(dir, 22050, 1);
    const std::string quad = makeOgg(dir, 48000, 4);
    std::string hour = mono;
    setLastGranule(hour, 3600ull * 22050);
    std::string tooLong = mono;
    setLastGranule(tooLong, 61ull * 60 * 22050);
    struct Case {
        const char* name;
        const std::string& bytes;
        size_t slice; // sample frames a call
        std::string reason;
    };
    const Case cases[] = {
        {"mono, a frame at a time", mono, 1, ""},
        {"mono, 1000 frames at a time", mono, 1000, ""},
        {"4 channels, 4096 frames at a time", quad, 4096, ""},
        {"4 channels at once", quad, size_t{1} << 30, ""},
        {"an hour announced for 0.3 s", hour, 4096, ""},
        {"61 minutes", tooLong, 4096, "too long: 61 min 0 s (at most 60 min)"},
        {"no Ogg at all", std::string(5000, 'x'), 4096, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicDecodeSteps steps(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        int calls = 0;
        while (!steps.decode(c.slice)) {
            ++calls;
            ASSERT_LT(calls, 100000) << "the decode never ends";
        }
        const DecodedMusic music = steps.takeMusic();
        if (c.bytes.size() == 5000) {
            // The check's own reason, whatever it says: refused, and nothing decoded.
            EXPECT_NE(steps.getProblem(), "");
            EXPECT_TRUE(music.samples.empty());
            continue;
        }
        EXPECT_EQ(steps.getProblem(), c.reason);
        if (!c.reason.empty()) {
            EXPECT_TRUE(music.samples.empty());
            continue;
        }
        const std::vector<int16_t> expected = wholeDecode(c.bytes);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(music.samples.size(), static_cast<size_t>(music.frames) * music.channels);
        EXPECT_TRUE(music.samples == expected) << music.samples.size() << " samples, expected " << expected.size();
        if (c.slice == 1) {
            EXPECT_GT(calls, 10) << "a frame a call decodes in many calls";
        }
    }
}

} // namespace
