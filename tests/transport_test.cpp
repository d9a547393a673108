// Edit mode's transport and the player's loop against real Ogg files and SDL's disk audio driver:
// the bytes the device received show where the music went after a pause, a seek and a loop, and
// that a jump while playing is cross-faded rather than cut. With the demo's own music and script:
// every seek lands in its very row.
#include "file_reader.h"
#include "music_fixture.h"
#include "music_position.h"
#include "musical_grid.h"
#include "player.h"
#include "track_script.h"
#include "transport.h"

#include <SDL.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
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
        player = std::make_unique<Player>(ogg);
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
    // The music starts in the first buffer that holds sound, after however much silence the device
    // wrote before play(): on a busy machine that lead-in can be longer than any margin.
    const size_t buffer = static_cast<size_t>(Player::DEVICE_FRAMES) * bytesPerFrame;
    const auto musicStart = [&](const std::string& bytes) {
        const size_t sound = bytes.find_first_not_of('\0');
        return sound == std::string::npos ? bytes.size() : sound / buffer * buffer;
    };
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string now = stream();
            return now.size() >= musicStart(now) + want;
        },
        60.0));
    player->pause();
    const std::string s = stream();
    const size_t at = musicStart(s);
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
    transport.seekBeats(4); // one bar: 4 beats at 174 per minute, 240 / 174 s, row 32
    EXPECT_EQ(transport.getRow(), 32);
    EXPECT_NEAR(transport.getTime(), 1.3793103f, 1e-5f);
    const size_t pausedAt = streamSize();
    transport.togglePause();
    EXPECT_FALSE(transport.isPaused());
    // 240 / 174 s at 22050 frames a second is frame 30413.79: the device starts from the first frame
    // at or after it, 30414, so not even the first sample heard belongs to the bar before.
    const int bar = 30414;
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
    EXPECT_FLOAT_EQ(static_cast<float>(transport.getTime()), 3.0f);
    // Space at the end plays again from the start.
    transport.togglePause();
    EXPECT_FALSE(transport.isPaused());
    EXPECT_LT(transport.getTime(), 0.2f);
}

TEST_F(TransportTest, SectionsPageForwardAndBackAndLoopNeedsItsTwoMarks) {
    Transport transport(*player);
    transport.togglePause(); // paused, at 0
    transport.seek(0.0);
    // Rows 0, 24 and 48 (0:0, 0:3 and 1:2), given as their rows over 23.2 like the script's sections.
    transport.setSections({{0.0, "intro"}, {24 / 23.2, "drop"}, {48 / 23.2, "outro"}});
    transport.nextSection();
    EXPECT_EQ(transport.getRow(), 24);
    EXPECT_EQ(transport.sectionAt(transport.getTime()), "drop");
    transport.nextSection();
    EXPECT_EQ(transport.getRow(), 48);
    transport.nextSection(); // no section after the last: stays
    EXPECT_EQ(transport.getRow(), 48);
    EXPECT_EQ(transport.sectionAt(transport.getTime()), "outro");
    transport.previousSection();
    EXPECT_EQ(transport.getRow(), 24);
    transport.seekRow(40);
    transport.previousSection(); // inside "drop": back to its start
    EXPECT_EQ(transport.getRow(), 24);
    transport.seekRow(29);
    transport.previousSection(); // within a beat of its start: to the one before
    EXPECT_EQ(transport.getRow(), 0);
    EXPECT_EQ(transport.sectionAt(0.5), "intro");
    EXPECT_EQ(transport.sectionAt(47.99 / 23.2), "drop");

    // Without sections a page is 8 bars: 8 * 240 / 174 s, more than this music, so it stops at the end.
    transport.setSections({});
    transport.seek(0.0);
    transport.nextSection();
    EXPECT_FLOAT_EQ(static_cast<float>(transport.getTime()), 3.0f);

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

// A loop set in one go, as a drag along the ruler gives it: its ends in either order, on at once,
// and heard: after the end, the device plays the loop's start again.
TEST_F(TransportTest, ALoopSetInEitherOrderIsOnAndPlaysBetweenItsEnds) {
    Transport transport(*player);
    transport.setLoop(1.0, 0.5); // dragged leftwards
    EXPECT_TRUE(transport.isLooping());
    EXPECT_DOUBLE_EQ(transport.getLoopStart(), 0.5);
    EXPECT_DOUBLE_EQ(transport.getLoopEnd(), 1.0);
    const int start = RATE / 2;
    const int end = RATE;
    const int fade = 256; // frames of the jump's cross-fade
    // The device writes silence until play begins, for as long as the machine takes to get there:
    // the music is counted from the first buffer that holds sound, and waited for that far on.
    const size_t buffer = static_cast<size_t>(Player::DEVICE_FRAMES) * 2;
    const size_t span = static_cast<size_t>(end + (end - start)) * 2; // to the end, then round once
    const auto soundStart = [&](const std::string& bytes) {
        const size_t first = bytes.find_first_not_of('\0');
        return first == std::string::npos ? std::string::npos : first / buffer * buffer;
    };
    player->play();
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string bytes = stream();
            return soundStart(bytes) != std::string::npos && bytes.size() >= soundStart(bytes) + span;
        },
        60.0));
    player->pause();
    const std::string s = stream();
    const size_t at = soundStart(s);
    EXPECT_EQ(s.compare(at + static_cast<size_t>(end + fade) * 2, static_cast<size_t>(end - start - fade) * 2,
                        frameBytes(decoded, start + fade, end)),
              0)
        << "after the loop's end, the loop's start again";

    for (const double mark : {0.7, std::nan("")}) {
        transport.setLoop(0.5, 1.0);
        transport.setLoop(mark, mark); // no length: off, whatever it was
        EXPECT_FALSE(transport.isLooping()) << mark;
    }
}

TEST_F(TransportTest, BookmarksGoBackToTheirRowsAndAnEmptyOneMovesNothing) {
    Transport transport(*player);
    transport.togglePause();
    transport.seekRow(40);
    transport.setBookmark(1);
    transport.seekRow(7);
    transport.setBookmark(9);
    transport.setBookmark(0); // no such slots: nothing kept, nothing overwritten
    transport.setBookmark(10);
    EXPECT_EQ(transport.getBookmark(1), 40);
    EXPECT_EQ(transport.getBookmark(9), 7);
    for (const int none : {0, 2, 8, 10, -1})
        EXPECT_EQ(transport.getBookmark(none), -1) << none;

    transport.seek(0.0);
    EXPECT_TRUE(transport.jumpToBookmark(1));
    EXPECT_EQ(transport.getRow(), 40);
    EXPECT_NEAR(transport.getTime(), 1.7241379, 1e-6); // 40 / 23.2
    EXPECT_FALSE(transport.jumpToBookmark(5));
    EXPECT_EQ(transport.getRow(), 40) << "an empty slot moved the playhead";
    EXPECT_TRUE(transport.jumpToBookmark(9));
    EXPECT_EQ(transport.getRow(), 7);
    transport.seekRow(60);
    transport.setBookmark(1); // set again: the new row
    transport.seek(0.0);
    EXPECT_TRUE(transport.jumpToBookmark(1));
    EXPECT_EQ(transport.getRow(), 60);
    transport.putBookmark(9, -1);
    EXPECT_FALSE(transport.jumpToBookmark(9));
}

// The demo's own music and script: every section of data/demo.tracks, and a beat and a bar either
// side of each, reached the way the keys reach them (Home, Page Down, the arrows). Each seek must
// land in its very row, however the row's time rounds: the row shown, the scene the "scene" track
// gives there, the first sample frame played, and a step key put on that row taking effect at once.
class ExactPlayheadTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(startAudio("dummy", ""));
        player = new Player(VELKRA_SOURCE_DIR "/data/music.ogg");
        // A clock that does not move: right after a seek, the time is the frame's own.
        player->setTickSource([]() -> uint32_t { return 1000; });
        std::string text, error;
        ASSERT_TRUE(readWholeFile(VELKRA_SOURCE_DIR "/data/demo.tracks", text, error, MAX_SCRIPT_BYTES)) << error;
        std::vector<std::string> errors;
        ASSERT_TRUE(parseScript(text, "demo.tracks", tracks, errors, &sections)) << errors[0];
    }
    static void TearDownTestSuite() {
        delete player;
        player = nullptr;
        SDL_Quit();
    }

    // As edit mode hands them over: each section's row over the row rate.
    static std::vector<Transport::Section> marks() {
        std::vector<Transport::Section> all;
        for (const ScriptSection& s : sections)
            all.push_back({s.row / MusicalGrid::ROW_RATE, s.name});
        return all;
    }

    // The value a track gives at the transport's time, evaluated as the demo does: the time in
    // single precision, times the row rate in double.
    static float valueAt(const std::vector<track_key>& keys, double seconds) {
        const sync_track track{const_cast<char*>("t"), const_cast<track_key*>(keys.data()), static_cast<int>(keys.size())};
        return static_cast<float>(sync_get_val(&track, static_cast<double>(static_cast<float>(seconds)) * MusicalGrid::ROW_RATE));
    }

    static std::vector<track_key> scene() {
        for (const ScriptTrack& t : tracks) {
            if (t.name == "scene")
                return t.keys;
        }
        ADD_FAILURE() << "no scene track";
        return {};
    }

    static Player* player;
    static std::vector<ScriptTrack> tracks;
    static std::vector<ScriptSection> sections;
};

Player* ExactPlayheadTest::player = nullptr;
std::vector<ScriptTrack> ExactPlayheadTest::tracks;
std::vector<ScriptSection> ExactPlayheadTest::sections;

TEST_F(ExactPlayheadTest, EverySectionAndABeatAndABarEitherSideLandOnTheirRow) {
    ASSERT_EQ(player->getSampleRate(), 44100);
    // Rows and scenes worked out by hand from the script: sections at bars 0, 8, 16, 32, 40, 48 and
    // 64 (32 rows a bar); scene keys 1 from bars 16, 28, 48 and 60, 0 from bars 0, 24, 32, 56, 64.
    struct Landing {
        long row;
        int scene;
    };
    const struct {
        const char* position;
        const char* section;
        Landing at, beatOn, beatBack, barOn, barBack;
    } cases[] = {
        {"0:0:0", "intro", {0, 0}, {8, 0}, {0, 0}, {32, 0}, {0, 0}},
        {"8:0:0", "build", {256, 0}, {264, 0}, {248, 0}, {288, 0}, {224, 0}},
        {"16:0:0", "drop", {512, 1}, {520, 1}, {504, 0}, {544, 1}, {480, 0}},
        {"32:0:0", "break", {1024, 0}, {1032, 0}, {1016, 1}, {1056, 0}, {992, 1}},
        {"40:0:0", "build 2", {1280, 0}, {1288, 0}, {1272, 0}, {1312, 0}, {1248, 0}},
        {"48:0:0", "drop 2", {1536, 1}, {1544, 1}, {1528, 0}, {1568, 1}, {1504, 0}},
        {"64:0:0", "outro", {2048, 0}, {2056, 0}, {2040, 1}, {2080, 0}, {2016, 1}},
    };
    ASSERT_EQ(sections.size(), std::size(cases)) << "the script's sections changed: review the table";
    const std::vector<track_key> sceneKeys = scene();

    for (const bool paused : {true, false}) {
        Transport transport(*player);
        if (paused)
            transport.togglePause(); // the device stays paused either way: the clock is the frame's
        transport.setSections(marks());
        const auto check = [&](const Landing& want, const char* how) {
            SCOPED_TRACE(how);
            const double t = transport.getTime();
            EXPECT_EQ(transport.getRow(), want.row);
            EXPECT_EQ(static_cast<long>(std::floor(static_cast<double>(static_cast<float>(t)) * 23.2)), want.row)
                << "the tracks see another row";
            EXPECT_EQ(static_cast<int>(valueAt(sceneKeys, t)), want.scene);
            // The first frame played is at or after the row's time (frame / 44100 >= row / 23.2, in
            // integers), and at most one frame after the first such frame.
            const long long frame = player->getPosition();
            EXPECT_GE(frame * 232, want.row * 441000LL) << frame;
            EXPECT_LT((frame - 2) * 232, want.row * 441000LL) << frame;
            // A step key typed on the row shows there and then; not a hair before (the time held
            // while paused), nor at the frame before the one playing.
            if (want.row > 0) {
                const std::vector<track_key> typed = {{0, 0.0f, KEY_STEP}, {static_cast<int>(want.row), 7.0f, KEY_STEP}};
                EXPECT_EQ(valueAt(typed, t), 7.0f);
                const double before = paused ? std::nextafter(static_cast<float>(t), 0.0f)
                                             : static_cast<float>(frame - 1) / 44100.0f;
                EXPECT_EQ(valueAt(typed, before), 0.0f);
            }
        };
        for (size_t k = 0; k < std::size(cases); k++) {
            const auto& c = cases[k];
            SCOPED_TRACE(std::string(c.position) + (paused ? " paused" : " playing"));
            const auto toSection = [&] {
                transport.seek(0.0); // Home
                for (size_t i = 0; i < k; i++)
                    transport.nextSection();
            };
            toSection();
            check(c.at, "page down");
            EXPECT_EQ(formatMusicPosition(transport.getTime()), c.position);
            EXPECT_EQ(transport.sectionAt(transport.getTime()), c.section);
            const struct {
                int beats;
                const Landing& want;
                const char* how;
            } steps[] = {{1, c.beatOn, "a beat on"},
                         {-1, c.beatBack, "a beat back"},
                         {4, c.barOn, "a bar on"},
                         {-4, c.barBack, "a bar back"}};
            for (const auto& step : steps) {
                toSection();
                transport.seekBeats(step.beats);
                check(step.want, step.how);
                transport.seekBeats(-step.beats);
                check(k == 0 && step.beats < 0 ? Landing{std::abs(step.beats) * 8L, 0} : c.at, "and back");
            }
            // Alt+Right three times, and Alt+Left once: rows, within the section's bar (its scene)
            // or the bar before it (a beat back's scene); at the start, back stays at row 0.
            toSection();
            for (int i = 0; i < 3; i++)
                transport.stepRows(1);
            check({c.at.row + 3, c.at.scene}, "three rows on");
            toSection();
            transport.stepRows(-1);
            check(k == 0 ? c.at : Landing{c.at.row - 1, c.beatBack.scene}, "a row back");
            if (k + 1 < std::size(cases)) {
                transport.seek(0.0);
                for (size_t i = 0; i <= k; i++)
                    transport.nextSection();
                transport.previousSection(); // Page Up at a section's start
                check(c.at, "page up");
            }
        }
        // A click on the ruler: the row nearest the pointer, at its start.
        transport.seekRow(1536);
        check({1536, 1}, "ruler");
    }
}

} // namespace
