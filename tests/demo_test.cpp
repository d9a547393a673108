// The demo context on a real headless window, a real Ogg file and real track files.
#include "demo_fixture.h"

#include "device.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

TEST_F(DemoTest, ReadsRowZeroUntilTheFirstUpdateThenRowTimeTimesRowRate) {
    folder.writeTrack("rows", {{0, 1.0f, 0}, {231, 2.0f, 0}, {232, 3.0f, 0}, {233, 4.0f, 0}});
    folder.writeTrack("ramp", {{0, 0.0f, 1}, {464, 1.0f, 0}});
    Demo& d = startDemo();
    const sync_track* rows = d.getSyncTrack("rows");
    EXPECT_EQ(d.getTime(), 0.0f);
    EXPECT_EQ(d.getFftBass(), 0.0f);
    EXPECT_EQ(d.getFftTreble(), 0.0f);
    EXPECT_EQ(d.getValue(rows), 1.0f);

    d.updateAt(10.0f);
    EXPECT_EQ(d.getTime(), 10.0f);
    EXPECT_EQ(d.getValue(rows), 3.0f); // row 232
    EXPECT_FLOAT_EQ(d.getValue(d.getSyncTrack("ramp")), 0.5f);
    EXPECT_EQ(Demo::BPM, 174.0f);
    EXPECT_EQ(Demo::RPB, 8);
    EXPECT_EQ(Demo::ROW_RATE, 23.2);
}

TEST_F(DemoTest, RowIsComputedInDoublePrecision) {
    // A time whose row lies just below a whole row in double precision but reaches it when the
    // product is taken in float: the key on that whole row must not count yet.
    float time = 0.0f;
    int row = 0;
    for (int n = 1; n < 100000 && row == 0; ++n) {
        const float t = std::nextafter(static_cast<float>(n / 23.2), 0.0f);
        if (static_cast<double>(t) * 23.2 < n && t * 23.2f >= static_cast<float>(n)) {
            time = t;
            row = n;
        }
    }
    ASSERT_NE(row, 0) << "no time found where float and double rows part";
    folder.writeTrack("edge", {{row - 1, 1.0f, 0}, {row, 2.0f, 0}});
    Demo& d = startDemo();
    d.updateAt(time);
    EXPECT_EQ(d.getValue(d.getSyncTrack("edge")), 1.0f) << "time " << time << " row " << row;
}

TEST_F(DemoTest, ProjectionHasFiveNonZeroElements) {
    Demo& d = startDemo();
    EXPECT_EQ(d.getWidth(), 960);
    EXPECT_EQ(d.getHeight(), 540);
    const glm::mat4& p = d.getProjectionMatrix();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            const bool set = (c == r && c < 3) || (c == 2 && r == 3) || (c == 3 && r == 2);
            if (!set) {
                EXPECT_EQ(p[c][r], 0.0f) << c << "," << r;
            }
        }
    }
    EXPECT_FLOAT_EQ(p[0][0], 1.3579952f);
    EXPECT_FLOAT_EQ(p[1][1], 2.4142134f);
    EXPECT_FLOAT_EQ(p[2][2], -1.002002f);
    EXPECT_FLOAT_EQ(p[2][3], -1.0f);
    EXPECT_FLOAT_EQ(p[3][2], -0.2002002f);
}

TEST_F(DemoTest, ReadsEachTrackFileOnceAndHandsOutOnePointer) {
    folder.writeTrack("sky:gain", {{0, 5.0f, 0}});
    Demo& d = startDemo();
    const sync_track* first = d.getSyncTrack("sky:gain");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "sky:gain");
    // A changed file is not looked at again: the track was loaded at its first request.
    folder.writeTrack("sky:gain", {{0, 7.0f, 0}});
    const sync_track* again = d.getSyncTrack("sky:gain");
    EXPECT_EQ(again, first);
    EXPECT_EQ(d.getValue(again), 5.0f);
    // A track without a file is empty and reads 0.
    const sync_track* missing = d.getSyncTrack("post:whiteout");
    EXPECT_NE(missing, first);
    EXPECT_EQ(missing->num_keys, 0);
    EXPECT_EQ(d.getValue(missing), 0.0f);
}

TEST_F(DemoTest, UpdateAtTakesTheLevelsOfTheBlockHoldingTheTime) {
    Demo& d = startDemo();
    const Player& player = d.getPlayer();
    ASSERT_EQ(player.getSampleRate(), 44100);
    // The rising sine gives every block its own bass level, so a block off by one shows.
    ASSERT_NE(player.getFftBassAt(20 * 2048), player.getFftBassAt(21 * 2048));
    const float justBeforeBlock21 = static_cast<float>((21 * 2048 - 0.25) / 44100.0);
    // The sample frame each time falls in at 44100 Hz, before the time 0 the first one.
    const struct {
        float t;
        int frame;
    } cases[] = {{0.0f, 0},          {0.5f, 22050},     {1.0f, 44100}, {justBeforeBlock21, 43007},
                 {2.9f, 127890},     {100.0f, 4410000}, {-1.0f, 0}};
    for (const auto& [t, frame] : cases) {
        d.updateAt(t);
        EXPECT_EQ(d.getTime(), t);
        EXPECT_EQ(d.getFftBass(), player.getFftBassAt(frame)) << t;
        EXPECT_EQ(d.getFftTreble(), player.getFftTrebleAt(frame)) << t;
    }
    d.updateAt(justBeforeBlock21);
    EXPECT_EQ(d.getFftBass(), player.getFftBassAt(21 * 2048 - 1));
    d.updateAt(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(d.getFftBass(), player.getFftBassAt(0));
}

TEST_F(DemoTest, UpdateFollowsThePlayingMusic) {
    Demo& d = startDemo();
    EXPECT_TRUE(d.getPlayer().isPlaying());
    // The silent driver consumes the music in real time; generous limits for a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        d.update();
    } while (d.getTime() < 0.5f && std::chrono::steady_clock::now() < deadline);
    EXPECT_GE(d.getTime(), 0.5f);
    EXPECT_LE(d.getTime(), 3.1f);
}
