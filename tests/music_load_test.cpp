// The music's load on worker threads: a file long enough to be decoded in parts gives the samples
// of one decode from the start and, block by block, the levels of the analysis run over those
// samples in one pass, also when the parts give up and it decodes again in one piece; refused and
// missing files give their reason and no samples; the waveform's summary is of the whole music.
#include "block_spectrum.h"
#include "music_decoder.h"
#include "music_fixture.h"
#include "music_load.h"
#include "ogg_pages.h"
#include "player.h"
#include "process.h"
#include "waveform.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

DecodedMusic finish(MusicLoad& load) {
    float last = 0.0f;
    while (!load.waitFor(5)) {
        const float now = load.getProgress();
        EXPECT_GE(now, last); // the decode's progress only grows
        last = now;
    }
    return load.takeMusic();
}

TEST(MusicLoad, PartsAndTheirLevelsEqualOneDecodeAndOneAnalysis) {
    ASSERT_GE(std::thread::hardware_concurrency(), 2u) << "one core: the load would not split the music";
    TempDir dir;
    // 20 s: long enough for a part on each of two threads or more.
    const std::string ogg = makeOgg(dir, "long", 44100, 2, 44100 * 20, {"sine", "40-4000", "pinknoise"},
                                    {"tremolo", "3", "80"});
    ASSERT_FALSE(ogg.empty());
    // As it is, and with a page in the middle that says it ends half a second early, which makes the
    // parts give up and the music decode again in one piece after they told their levels.
    std::string lying = readFile(ogg);
    shiftGranules(lying, 20, 20, -22050);
    writeFile(dir.file("lying.ogg"), lying);
    for (const std::string& file : {ogg, dir.file("lying.ogg")}) {
        SCOPED_TRACE(file);
        MusicLoad load(file);
        DecodedMusic parallel = finish(load);
        ASSERT_EQ(load.getProblem(), "");
        EXPECT_FLOAT_EQ(load.getProgress(), 1.0f);

        const std::string bytes = readFile(file);
        DecodedMusic serial;
        ASSERT_EQ(decodeMusic(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), serial), "");
        ASSERT_EQ(parallel.frames, serial.frames);
        EXPECT_TRUE(parallel.samples == serial.samples);

        const size_t blocks = static_cast<size_t>(serial.frames) / Player::BLOCK_FRAMES;
        ASSERT_EQ(load.getBass().size(), blocks);
        ASSERT_EQ(load.getTreble().size(), blocks);
        BlockSpectrum spectrum;
        int differ = 0;
        for (size_t j = 0; j < blocks; ++j) {
            float bass = 0.0f;
            float treble = 0.0f;
            spectrum.levels(serial.samples.data() + j * Player::BLOCK_FRAMES * 2, 2, bass, treble);
            // Bit for bit: the same samples through the same sums in the same order.
            differ += bass != load.getBass()[j] || treble != load.getTreble()[j] ? 1 : 0;
        }
        EXPECT_EQ(differ, 0) << "of " << blocks << " blocks";

        // The waveform's summary is made of the whole music as finally decoded, not of the parts.
        const Waveform wave = load.takeWaveform();
        const Waveform whole(serial.samples.data(), serial.frames, 2, load.getBass(), load.getTreble());
        for (int level : {0, Waveform::LEVELS - 1}) {
            ASSERT_EQ(wave.getLevel(level).size(), whole.getLevel(level).size());
            int unlike = 0;
            for (size_t b = 0; b < whole.getLevel(level).size(); ++b)
                unlike += wave.getLevel(level)[b].low != whole.getLevel(level)[b].low ||
                                  wave.getLevel(level)[b].high != whole.getLevel(level)[b].high
                              ? 1
                              : 0;
            EXPECT_EQ(unlike, 0) << "level " << level;
        }
        EXPECT_GT(wave.getBassPeak(), 0.0f);
    }
}

TEST(MusicLoad, ARefusedOrMissingFileGivesItsReasonAndNoSamples) {
    TempDir dir;
    const std::string empty = dir.file("empty.ogg");
    writeFile(empty, "");
    const std::string noise = dir.file("noise.ogg");
    writeFile(noise, std::string(5000, 'x'));
    struct Case {
        std::string file;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{{empty, "empty"},
                                           {noise, "no Ogg page"},
                                           {dir.file("missing.ogg"), "No such file or directory"}}) {
        MusicLoad load(c.file);
        const DecodedMusic music = finish(load);
        EXPECT_EQ(load.getProblem(), c.reason) << c.file;
        EXPECT_TRUE(music.samples.empty()) << c.file;
        EXPECT_TRUE(load.getBass().empty()) << c.file;
    }
}

} // namespace
