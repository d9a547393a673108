// Positions as typed on a command line: seconds or BAR:BEAT[:ROW], and back to a musical position.
#include "music_position.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(MusicPosition, ParsesSecondsAndMusicalPositions) {
    // A musical position gives its row's start: the first single-precision time whose product with
    // 23.2 in double reaches the row (row bar * 32 + beat * 8 + row), worked out by hand from the
    // row / 23.2 quotient and its neighbours; row / 23.2 itself is given beside each.
    const struct {
        const char* text;
        double seconds;
    } cases[] = {
        {"0", 0.0},
        {"12.5", 12.5},
        {"1e1", 10.0},
        {"-3", -3.0}, // the sign is the caller's to judge
        {"0:0", 0.0},
        {"0:1", 0.3448275923728943},   // row 8 (0.34482758620689657)
        {"1:0", 1.3793103694915771},   // row 32 (1.3793103448275863)
        {"16:2", 22.758621215820312},  // row 528 (22.758620689655174)
        {"16:2:4", 22.9310359954834},  // row 532 (22.93103448275862)
        {"4:0:7", 5.818965911865234},  // row 135 (5.818965517241379)
        {"48:0", 66.20690155029297},   // row 1536 (66.20689655172414, which single precision puts in row 1535)
        {"0:0:0", 0.0},
    };
    for (const auto& c : cases) {
        double seconds = -99.0;
        std::string error;
        EXPECT_TRUE(parseMusicPosition(c.text, seconds, error)) << c.text << ": " << error;
        EXPECT_EQ(seconds, c.seconds) << c.text;
        EXPECT_EQ(error, "") << c.text;
    }
}

TEST(MusicPosition, ARowStartsAtTheFirstClockTimeThatReachesIt) {
    // Over more than two hours of rows: the start is a single-precision time, it is in its row as
    // the tracks compute rows (time x 23.2 in double), and the single-precision time before it is not.
    for (long row = 0; row < 200000; row++) {
        const double t = rowStart(row);
        const auto single = static_cast<float>(t);
        ASSERT_EQ(static_cast<double>(single), t) << row;
        ASSERT_EQ(std::floor(t * 23.2), static_cast<double>(row)) << row;
        ASSERT_EQ(rowAt(t), row) << row;
        if (row > 0) {
            ASSERT_LT(static_cast<double>(std::nextafter(single, 0.0f)) * 23.2, static_cast<double>(row)) << row;
        }
    }
    EXPECT_EQ(rowStart(-5), 0.0);
    EXPECT_EQ(rowAt(-1.0), 0);
    EXPECT_EQ(rowAt(std::nan("")), 0);
    EXPECT_EQ(rowAt(1e300), 2000000000L);
}

TEST(MusicPosition, RefusesWhatIsNotAPosition) {
    const std::string usual = " is not a position (seconds like 12.5, or BAR:BEAT[:ROW] like 16:2 or 16:2:4)";
    const struct {
        const char* text;
        std::string error;
    } cases[] = {
        {"", "''" + usual},
        {"abc", "'abc'" + usual},
        {"nan", "'nan'" + usual},
        {"inf", "'inf'" + usual},
        {"0x10", "'0x10'" + usual},
        {" 1", "' 1'" + usual},
        {"1s", "'1s'" + usual},
        {"1e999", "'1e999'" + usual},
        {"1:", "'1:'" + usual},
        {":1", "':1'" + usual},
        {"-1:0", "'-1:0'" + usual},
        {"1.5:0", "'1.5:0'" + usual},
        {"1:2:3:4", "'1:2:3:4'" + usual},
        {"12345678:0", "'12345678:0'" + usual},
        {"1:4", "beat 4 in '1:4' is past the bar (beats 0 to 3)"},
        {"1:0:8", "row 8 in '1:0:8' is past the beat (rows 0 to 7)"},
    };
    for (const auto& c : cases) {
        double seconds = -99.0;
        std::string error;
        EXPECT_FALSE(parseMusicPosition(c.text, seconds, error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(seconds, -99.0) << c.text; // untouched on failure
    }
}

TEST(MusicPosition, FormatsTheRowATimeFallsIn) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0:0:0"},
        {-1.0, "0:0:0"},
        {1.0, "0:2:7"},                 // row 23.2
        {22.758620689655174, "16:2:0"}, // row 528, a hair either side of it in binary
        {22.93103448275862, "16:2:4"},  // row 532
        {60.0, "43:2:0"},               // row 1392
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatMusicPosition(c.seconds), c.text) << c.seconds;
    }
}
