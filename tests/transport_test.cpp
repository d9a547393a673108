// Edit mode's transport and the player's loop against real Ogg files and SDL's disk audio driver:
// the bytes the device received show where the music went after a pause, a seek and a loop, and
// that a jump while playing is cross-faded rather than cut.
#include "music_fixture.h"
#include "player.h"
#include "transport.h"

#include <SDL.h>
#include <chrono>
#include <cstdlib>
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
        // exactly which frame the device was at. A second channel falls.
        ogg = makeOgg(dir, "sweep", RATE, channels(), RATE * 3,
                      channels() == 1 ? std::vector<std::string>{"sine", "100-3000"}
                                      : std::vector<std::string>{"sine", "100-3000", "sine", "2500-200"});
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
    virtual int channels() const { return 1; }
    std::string stream() const { return readFile(dir.file("stream.raw")); }
    size_t streamSize() const { return stream().size(); }

    static constexpr int RATE = 22050;
    TempDir dir;
    std::string ogg;
    Pcm decoded;
    std::unique_ptr<Player> player;
};

// The loop for one and two channels: the fade's length is counted in frames, whatever a frame holds.
class TransportLoopTest : public TransportTest, public testing::WithParamInterface<int> {
  protected:
    int channels() const override { return GetParam(); }
};

TEST_P(TransportLoopTest, LoopJumpsBackToItsStartSampleForSampleWithACrossFade) {
    const int channels = GetParam();
    const size_t bytesPerFrame = static_cast<size_t>(channels) * 2;
    const int start = RATE / 2; // 0.5 s
    const int end = RATE;       // 1 s
    player->setLoop(0.5f, 1.0f);
    player->play();
    const size_t want = static_cast<size_t>(end + 3 * (end - start) + 4096) * bytesPerFrame;
    ASSERT_TRUE(waitFor([&] { return streamSize() >= want; }, 60.0));
    player->pause();
    const std::string s = stream();
    // The music starts in the first buffer that holds sound.
    const size_t buffer = static_cast<size_t>(Player::DEVICE_FRAMES) * bytesPerFrame;
    const size_t at = s.find_first_not_of('\0') / buffer * buffer;
    // Channel c of frame f, as heard and as decoded.
    const auto heard = [&](size_t f, int c) {
        int16_t v;
        std::memcpy(&v, s.data() + at + (f * channels + c) * 2, 2);
        return static_cast<int>(v);
    };
    const auto music = [&](size_t f, int c) {
        return static_cast<int>(decoded.samples[(f * channels + c) % decoded.samples.size()]);
    };
    const int fade = 256; // frames
    ASSERT_EQ(s.compare(at, static_cast<size_t>(end) * bytesPerFrame, frameBytes(decoded, 0, end)), 0)
        << "before the loop's end";
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        const size_t jump = static_cast<size_t>(end + pass * (end - start));
        // After the fade, the loop's span again, exactly.
        EXPECT_EQ(s.compare(at + (jump + fade) * bytesPerFrame, static_cast<size_t>(end - start - fade) * bytesPerFrame,
                            frameBytes(decoded, start + fade, end)),
                  0);
        for (int c = 0; c < channels; ++c) {
            SCOPED_TRACE(c);
            for (int i = 0; i < fade; ++i) {
                const int before = music(static_cast<size_t>(end + i), c);
                const int after = music(static_cast<size_t>(start + i), c);
                const int now = heard(jump + static_cast<size_t>(i), c);
                // Within the fade, every sample lies between what would have followed and the loop's
                // start,
                EXPECT_GE(now, std::min(before, after) - 1) << i;
                EXPECT_LE(now, std::max(before, after) + 1) << i;
                // and the old music's share falls evenly over the fade's frames: all of it at the
                // first, none after the last (measured where the two differ enough to tell).
                if (std::abs(before - after) >= 400) {
                    const double share = static_cast<double>(now - after) / static_cast<double>(before - after);
                    EXPECT_NEAR(share, 1.0 - static_cast<double>(i) / fade, 0.05) << i;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, TransportLoopTest, testing::Values(1, 2));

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
