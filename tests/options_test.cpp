// velkra's command line: every option in its forms, the defaults, and one line naming what is wrong
// for every bad option or value.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The words are taken by value, so putting the program name in front as argv[0] leaves the
// caller's table as it was. A row therefore lists just what a user types after the name.
bool parse(std::vector<const char*> words, Options& options, std::string& error) {
    words.insert(words.begin(), "velkra");
    return parseOptions(static_cast<int>(words.size()), words.data(), options, error);
}

} // namespace

TEST(Options, NoneMeansTheDemoAsItAlwaysWas) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse({}, o, error));
    EXPECT_FALSE(o.help || o.windowed || o.fullscreen || o.startSet || o.edit);
    EXPECT_EQ(o.start, 0.0);
    EXPECT_EQ(o.dataDir, "");
}

// Each row states the full expected result, so an option that disturbs another one's field fails
// too. --edit alone turns the window on, but with --fullscreen it stays off; the word after --edit
// becomes the script unless it is itself an option.
TEST(Options, EveryOptionAndItsDefaults) {
    struct Case {
        std::vector<const char*> words;
        bool windowed;
        int width, height;
        // Tells a given start from the default, since both may be 0.0.
        bool startSet;
        double start;
        bool edit;
        const char* script;
        const char* data;
    } cases[] = {
        {{"--window"}, true, 960, 540, false, 0.0, false, "", ""},
        {{"--window", "1280x720"}, true, 1280, 720, false, 0.0, false, "", ""},
        {{"--start", "41.5"}, false, 960, 540, true, 41.5, false, "", ""},
        // Bar 16 is row 512, which starts at the first single-precision time at or past 512 / 23.2 s.
        {{"--start", "16:0"}, false, 960, 540, true, 22.068965911865234, false, "", ""},
        {{"--start", "1:2:4"}, false, 960, 540, true, 2.241379499435425, false, "", ""}, // row 52
        {{"--edit"}, true, 960, 540, false, 0.0, true, "", ""},
        {{"--edit", "other.tracks", "--start", "2"}, true, 960, 540, true, 2.0, true, "other.tracks", ""},
        {{"--edit", "--fullscreen"}, false, 960, 540, false, 0.0, true, "", ""},
        {{"--edit", "--window", "640x360"}, true, 640, 360, false, 0.0, true, "", ""},
        {{"--data", "/tmp/x", "--window"}, true, 960, 540, false, 0.0, false, "", "/tmp/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        Options o;
        std::string error;
        ASSERT_TRUE(parse(c.words, o, error)) << error;
        EXPECT_EQ(o.windowed, c.windowed);
        EXPECT_EQ(o.windowWidth, c.width);
        EXPECT_EQ(o.windowHeight, c.height);
        EXPECT_EQ(o.startSet, c.startSet);
        // The tolerance is still fine enough to tell a row's single-precision start from the plain
        // quotient: 1:2:4 is row 32 + 16 + 4 = 52, and 52 / 23.2 = 2.2413793103 lies about 1.9e-7
        // below the expected value.
        EXPECT_NEAR(o.start, c.start, 1e-9);
        EXPECT_EQ(o.edit, c.edit);
        EXPECT_EQ(o.script, c.script);
        EXPECT_EQ(o.dataDir, c.data);
    }
    Options o;
    std::string error;
    ASSERT_TRUE(parse({"--help"}, o, error));
    EXPECT_TRUE(o.help);
}

// Some values are well formed yet refused: -3 reads as a number but is negative, 1:4 has a beat
// past 3, and 10x10 and 99999x500 fail on size alone.
TEST(Options, BadOptionsAndValuesAreNamed) {
    struct Case {
        std::vector<const char*> words;
        // For a missing value this is the option, otherwise the offending word in its quotes.
        const char* named; // what the one-line problem must contain
    } cases[] = {
        {{"--bogus"}, "'--bogus'"},
        {{"music.ogg"}, "'music.ogg'"},
        {{"--start"}, "--start"},
        {{"--start", "soon"}, "'soon'"},
        {{"--start", "-3"}, "'-3'"},
        {{"--start", "1:4"}, "'1:4'"},
        {{"--window", "12x"}, "'12x'"},
        {{"--window", "10x10"}, "'10x10'"},
        {{"--window", "99999x500"}, "'99999x500'"},
        {{"--data"}, "--data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // Fresh for each row, so no earlier failure carries over.
        Options o;
        std::string error;
        EXPECT_FALSE(parse(c.words, o, error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}
