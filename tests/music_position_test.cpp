// Positions as typed on a command line: seconds or BAR:BEAT[:ROW], and back to a musical position.
#include "music_position.h"

#include <gtest/gtest.h>

TEST(MusicPosition, ParsesSecondsAndMusicalPositions) {
    // Seconds for a musical position are the row (bar * 32 + beat * 8 + row) over 23.2, worked out by hand.
    const struct {
        const char* text;
        double seconds;
    } cases[] = {
        {"0", 0.0},
        {"12.5", 12.5},
        {"1e1", 10.0},
        {"-3", -3.0}, // the sign is the caller's to judge
        {"0:0", 0.0},
        {"0:1", 0.3448275862068966},     // row 8
        {"1:0", 1.3793103448275863},     // row 32
        {"16:2", 22.758620689655174},    // row 528
        {"16:2:4", 22.93103448275862},   // row 532
        {"4:0:7", 5.818965517241379},    // row 135
        {"0:0:0", 0.0},
    };
    for (const auto& c : cases) {
        double seconds = -99.0;
        std::string error;
        EXPECT_TRUE(parseMusicPosition(c.text, seconds, error)) << c.text << ": " << error;
        EXPECT_NEAR(seconds, c.seconds, 1e-12) << c.text;
        EXPECT_EQ(error, "") << c.text;
    }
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
