// Edit mode's transport and the player's loop against real Ogg files and SDL's disk audio driver:
// the bytes the device received show where the music went after a pause, a seek and a loop, and
// that a jump while playing is cross-faded rather than cut.
#include "music_fixture.h"
#include "player.h"
#include "transport.h"

#include <SDL.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

std::string frameBytes(const Pcm& pcm, int from, int to) {
    return pcm.bytes().substr(static_cast<size_t>(from) * 2 * pcm.channels,
                              static_cast<size_t>(to - from) * 2 * pcm.channels);
}

class TransportTest : public testing::Test {
  protected:
    void SetUp() override {
        // A rising sweep: no stretch of it repeats, so a window of samples found in the stream says
        // exactly which frame the device was at.
        ogg = makeOgg(dir, "sweep", RATE, 1, RATE * 3, {"sine", "100-3000"});
        ASSERT_FALSE(ogg.empty());
        decoded = stbDecode(ogg);
        ASSERT_EQ(decoded.frames(), RATE * 3);
        ASSERT_TRUE(startAudio("disk", dir.file("stream.raw")));
        player = std::make_unique<Player>(ogg, nullptr);
    }
    void TearDown() override {
        player.reset();
        SDL_Quit();
    }
    std::string stream() const { return readFile(dir.file("stream.raw")); }
    size_t streamSize() const { return stream().size(); }

    static constexpr int RATE = 22050;
    TempDir dir;
    std::string ogg;
    Pcm decoded;
    std::unique_ptr<Player> player;
};

TEST_F(TransportTest, LoopJumpsBackToItsStartSampleForSampleWithACrossFade) {
    const int start = RATE / 2; // 0.5 s
    const int end = RATE;       // 1 s
    player->setLoop(0.5f, 1.0f);
    player->play();
    const size_t want = static_cast<size_t>(end + 3 * (end - start) + 4096) * 2;
    ASSERT_TRUE(waitFor([&] { return streamSize() >= want; }, 60.0));
    player->pause();
    const std::string s = stream();
    // The music starts in the first buffer that holds sound.
    const size_t buffer = static_cast<size_t>(Player::DEVICE_FRAMES) * 2;
    const size_t at = s.find_first_not_of('\0') / buffer * buffer;
    const auto sample = [&](size_t frame) {
        int16_t v;
        std::memcpy(&v, s.data() + at + frame * 2, 2);
        return static_cast<int>(v);
    };
    const int fade = 256;
    ASSERT_EQ(s.compare(at, static_cast<size_t>(end) * 2, frameBytes(decoded, 0, end)), 0) << "before the loop's end";
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        const size_t jump = static_cast<size_t>(end + pass * (end - start));
        // After the fade, the loop's span again, exactly.
        EXPECT_EQ(s.compare(at + (jump + fade) * 2, static_cast<size_t>(end - start - fade) * 2,
                            frameBytes(decoded, start + fade, end)),
                  0);
        // Within the fade, every sample lies between what would have followed and the loop's start.
        for (int i = 0; i < fade; ++i) {
            const int before = decoded.samples[static_cast<size_t>(end + i) % decoded.samples.size()];
            const int after = decoded.samples[static_cast<size_t>(start + i)];
            const int heard = sample(jump + static_cast<size_t>(i));
            EXPECT_GE(heard, std::min(before, after) - 1) << i;
            EXPECT_LE(heard, std::max(before, after) + 1) << i;
        }
        // And it moves from one to the other: near the old music first, near the new at the end.
        EXPECT_LE(std::abs(sample(jump) - decoded.samples[static_cast<size_t>(end)]), 300);
        EXPECT_LE(std::abs(sample(jump + fade - 1) - decoded.samples[static_cast<size_t>(start + fade - 1)]), 300);
    }
}

TEST_F(TransportTest, PauseHoldsThePictureAndSeekingABarWhilePausedResumesExactlyOneBarOn) {
    Transport transport(*player);
    player->play();
    ASSERT_TRUE(waitFor([&] { return player->getTime() > 0.2f; }, 30.0));
    transport.togglePause();
    ASSERT_TRUE(transport.isPaused());
    const float held = transport.getTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(transport.getTime(), held) << "the picture moved while paused";

    transport.seek(0.0);
    transport.seekBeats(4); // one bar: 4 beats at 174 per minute, 240 / 174 s
    EXPECT_NEAR(transport.getTime(), 1.3793103f, 1e-5f);
    const size_t pausedAt = streamSize();
    transport.togglePause();
    EXPECT_FALSE(transport.isPaused());
    // 240 / 174 s at 22050 frames a second is frame 30413.79: the device starts from frame 30413.
    const int bar = 30413;
    const size_t want = pausedAt + static_cast<size_t>(RATE) * 2;
    ASSERT_TRUE(waitFor([&] { return streamSize() >= want; }, 60.0));
    const std::string s = stream();
    const size_t found = s.find(frameBytes(decoded, bar, bar + 256), pausedAt > 8192 ? pausedAt - 8192 : 0);
    ASSERT_NE(found, std::string::npos) << "the music did not resume at frame " << bar;
    const size_t length = std::min<size_t>(s.size() - found, static_cast<size_t>(RATE));
    EXPECT_EQ(s.compare(found, length, frameBytes(decoded, bar, bar + static_cast<int>(length / 2))), 0);
    // While paused the device got silence, not music.
    EXPECT_EQ(s.compare(found - 512, 512, std::string(512, '\0')), 0);
}

TEST_F(TransportTest, ASeekMovesTheClockAtOnceAndTheEndHoldsStill) {
    Transport transport(*player);
    player->play();
    transport.seek(2.0);
    const float t = transport.getTime();
    EXPECT_GE(t, 2.0f - 1.0f / RATE);
    EXPECT_LE(t, 2.0f + static_cast<float>(Player::DEVICE_FRAMES) / RATE) << "the clock did not follow the seek";
    // Out of range seeks stay in the music.
    transport.seek(-5.0);
    EXPECT_LT(transport.getTime(), static_cast<float>(Player::DEVICE_FRAMES) / RATE + 1e-3f);
    transport.seek(2.9);
    ASSERT_TRUE(waitFor([&] { return !player->isPlaying(); }, 30.0));
    transport.update();
    EXPECT_TRUE(transport.isPaused()) << "the end of the music must pause, not stop the program";
    EXPECT_FLOAT_EQ(transport.getTime(), 3.0f);
    // Space at the end plays again from the start.
    transport.togglePause();
    EXPECT_FALSE(transport.isPaused());
    EXPECT_LT(transport.getTime(), 0.2f);
}

TEST_F(TransportTest, SectionsPageForwardAndBackAndLoopNeedsItsTwoMarks) {
    Transport transport(*player);
    transport.togglePause(); // paused, at 0
    transport.seek(0.0);
    transport.setSections({{0.0, "intro"}, {1.0, "drop"}, {2.0, "outro"}});
    transport.nextSection();
    EXPECT_FLOAT_EQ(transport.getTime(), 1.0f);
    EXPECT_EQ(transport.sectionAt(transport.getTime()), "drop");
    transport.nextSection();
    EXPECT_FLOAT_EQ(transport.getTime(), 2.0f);
    transport.nextSection(); // no section after the last: stays
    EXPECT_FLOAT_EQ(transport.getTime(), 2.0f);
    transport.previousSection();
    EXPECT_FLOAT_EQ(transport.getTime(), 1.0f);
    transport.seek(1.6);
    transport.previousSection(); // inside "drop": back to its start
    EXPECT_FLOAT_EQ(transport.getTime(), 1.0f);
    EXPECT_EQ(transport.sectionAt(0.5), "intro");

    // Without sections a page is 8 bars: 8 * 240 / 174 s, more than this music, so it stops at the end.
    transport.setSections({});
    transport.seek(0.0);
    transport.nextSection();
    EXPECT_FLOAT_EQ(transport.getTime(), 3.0f);

    transport.toggleLoop(); // no marks yet: stays off
    EXPECT_FALSE(transport.isLooping());
    transport.seek(0.5);
    transport.setLoopStart();
    transport.seek(1.5);
    transport.setLoopEnd();
    transport.toggleLoop();
    EXPECT_TRUE(transport.isLooping());
    EXPECT_FLOAT_EQ(static_cast<float>(transport.getLoopStart()), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(transport.getLoopEnd()), 1.5f);
}

} // namespace
