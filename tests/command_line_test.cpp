// The command line every program shares: both option forms, values that may or may not be there,
// the value forms (whole numbers, WxH, positions), the one-line problems, and the way into a data
// folder.
#include "command_line.h"
#include "process.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each word is "name=value" after the first step, or how it was read; one entry per step.
std::vector<std::string> readAll(std::vector<std::string> words, std::string& error) {
    // The words arrive by value, so they can be moved on here; nothing below reads them again.
    CommandLine line(std::move(words));
    std::vector<std::string> got;
    // One pass is one step, not one word: a value taken in the body is used up with its option, so
    // "--out" "x" gives the single entry "--out=x".
    while (line.next()) {
        std::string value;
        if (line.name() == "--out" || line.name() == "--data") {
            if (!line.value(value, error)) {
                // A missing value ends the reading but keeps the earlier entries, so "--out" "x"
                // "--out" returns "--out=x" along with the error text.
                break;
            }
            got.push_back(line.name() + "=" + value);
        } else if (line.name() == "--edit") {
            // The return value, not an empty string, tells whether a value was there: "--edit="
            // gives "--edit=" and a bare "--edit" gives "--edit".
            got.push_back(line.optionalValue(value) ? "--edit=" + value : "--edit");
        } else if (line.name() == "--window") {
            // The extra check lets a following word be taken only if it has the form of a size.
            // "demo" does not, so it stays in place and the next step reports it as unexpected.
            got.push_back(line.optionalValue(value, looksLikeSize) ? "--window=" + value : "--window");
        } else {
            got.push_back(line.unexpected());
        }
    }
    return got;
}

} // namespace

// The table goes through readAll; the blocks after it cover what that helper never calls:
// hasAttachedValue, isOption, rest, folderValue and the construction from argv.
TEST(CommandLine, OptionsInBothFormsAndOptionalValues) {
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> read;
        const char* error;
    } rows[] = {
        {{"--out", "x"}, {"--out=x"}, ""},
        {{"--out=x"}, {"--out=x"}, ""},
        {{"--out=a=b"}, {"--out=a=b"}, ""},      // only the first '=' splits
        {{"--out="}, {"--out="}, ""},            // an empty value is the caller's to judge
        {{"--out", "-a b"}, {"--out=-a b"}, ""}, // a value may begin with a dash
        {{"--out", "x", "--out"}, {"--out=x"}, "--out needs a value"},
        {{"--data"}, {}, "--data needs a value"},
        {{"--edit"}, {"--edit"}, ""},
        {{"--edit", "a.tracks"}, {"--edit=a.tracks"}, ""},
        {{"--edit", "--window", "640x360"}, {"--edit", "--window=640x360"}, ""},
        {{"--edit=", "x"}, {"--edit=", "unexpected argument 'x'"}, ""},
        {{"--window", "demo"}, {"--window", "unexpected argument 'demo'"}, ""},
        {{"--window", "-"}, {"--window", "unexpected argument '-'"}, ""}, // "-" alone is no option
        {{"--window", "7X3"}, {"--window=7X3"}, ""},
        {{"--bogus", "--bogus=1", "-b"},
         {"unknown option '--bogus'", "unknown option '--bogus=1'", "unknown option '-b'"},
         ""},
        {{"-x=1", "stray"}, {"unknown option '-x=1'", "unexpected argument 'stray'"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words.empty() ? "" : row.words[0]);
        // Fresh for each row, since a row without a problem expects it to stay empty.
        std::string error;
        EXPECT_EQ(readAll(row.words, error), row.read);
        EXPECT_EQ(error, row.error);
    }

    // The attached "d" is never asked for, yet the next step lands on "build". From there rest
    // gives the words after the current one untouched, options included.
    CommandLine line(std::vector<std::string>{"--data=d", "build", "s.tracks", "--out", "o"});
    ASSERT_TRUE(line.next());
    EXPECT_TRUE(line.hasAttachedValue());
    ASSERT_TRUE(line.next());
    EXPECT_FALSE(line.isOption());
    EXPECT_EQ(line.rest(), (std::vector<std::string>{"s.tracks", "--out", "o"}));

    // The count includes the program name, which is skipped: the first step is "--data". The empty
    // word is refused as a folder name but still used up, so no step follows.
    const char* argv[] = {"prog", "--data", ""};
    CommandLine fromArgv(3, argv);
    ASSERT_TRUE(fromArgv.next());
    std::string value, error;
    EXPECT_FALSE(fromArgv.folderValue(value, error));
    EXPECT_EQ(error, "--data needs a folder name");
    EXPECT_FALSE(fromArgv.next());
}

// The whole text must match, with no sign, space or trailing character. The largest number
// accepted here has nine digits: 999999999 passes and 1000000000 does not, although a 32-bit int
// could hold it.
TEST(CommandLine, WholeNumbersAndSizes) {
    const struct {
        const char* text;
        bool ok;
        int value;
    } numbers[] = {
        {"0", true, 0},           {"60", true, 60}, {"007", true, 7},  {"999999999", true, 999999999},
        {"1000000000", false, 0}, {"", false, 0},   {"-1", false, 0},  {"+1", false, 0},
        {" 1", false, 0},         {"1 ", false, 0}, {"2.5", false, 0}, {"1e3", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& n : numbers) {
        // No accepted row expects -1, so a parser that reports success without storing a number
        // fails the comparison.
        int value = -1;
        EXPECT_EQ(parseWholeNumber(n.text, value), n.ok) << n.text;
        if (n.ok) {
            EXPECT_EQ(value, n.value) << n.text;
        }
    }
    // Either case of the letter separates the two numbers, and both must be at least 1: "0x10" is
    // refused as a width of 0, not read as hexadecimal.
    const struct {
        const char* text;
        bool ok;
        int width, height;
    } sizes[] = {
        {"1920x1080", true, 1920, 1080},
        {"3840X2160", true, 3840, 2160},
        {"1x1", true, 1, 1},
        {"", false, 0, 0},
        {"1920", false, 0, 0},
        {"x1080", false, 0, 0},
        {"1920x", false, 0, 0},
        {"0x10", false, 0, 0},
        {"10x0", false, 0, 0},
        {"-1x1", false, 0, 0},
        {"1x-1", false, 0, 0},
        {"1920x1080x2", false, 0, 0},
        {"1920*1080", false, 0, 0},
        {"1920x1080 ", false, 0, 0},
        {"9999999999x1", false, 0, 0},
    };
    for (const auto& s : sizes) {
        int width = -1, height = -1;
        EXPECT_EQ(parseSize(s.text, width, height), s.ok) << s.text;
        if (s.ok) {
            EXPECT_EQ(width, s.width) << s.text;
            EXPECT_EQ(height, s.height) << s.text;
        }
    }
}

// A bar has 4 beats of 8 rows, so "16:0" is row 16 * 4 * 8 = 512. Text that is no position and a
// beat or row beyond its range get different messages, the latter naming the part at fault.
TEST(CommandLine, Positions) {
    const struct {
        std::vector<std::string> words;
        bool ok;
        double seconds;
        const char* error;
    } rows[] = {
        {{"--start", "41.5"}, true, 41.5, ""},
        {{"--start=0"}, true, 0.0, ""},
        // Bar 16 is row 512, which starts at the first single-precision time at or past 512 / 23.2 s.
        {{"--start", "16:0"}, true, 22.068965911865234, ""},
        {{"--at", "-3"}, false, 0.0, "--at needs a position >= 0 (seconds or BAR:BEAT[:ROW]), not '-3'"},
        {{"--start", "soon"},
         false,
         0.0,
         "--start needs a position >= 0 (seconds or BAR:BEAT[:ROW]), not 'soon'"},
        {{"--start", "1:4"}, false, 0.0, "--start: beat 4 in '1:4' is past the bar (beats 0 to 3)"},
        {{"--start", "1:0:8"}, false, 0.0, "--start: row 8 in '1:0:8' is past the beat (rows 0 to 7)"},
        {{"--start"}, false, 0.0, "--start needs a value"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words.back());
        CommandLine line(row.words);
        ASSERT_TRUE(line.next());
        double seconds = -1.0;
        std::string error;
        EXPECT_EQ(line.positionValue(seconds, error), row.ok);
        EXPECT_EQ(error, row.error);
        if (row.ok) {
            // The plain quotient 512 / 23.2 is about 22.0689655, some 0.0000004 below the expected
            // time; this comparison allows only a few units in the last place of a double and
            // would reject it.
            EXPECT_DOUBLE_EQ(seconds, row.seconds);
        }
    }
}

TEST(CommandLine, EnterDataFolder) {
    // The working directory belongs to the whole process, so it is kept here and restored at the
    // end for the tests that run later.
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    TempDir dir;
    std::string error;
    ASSERT_TRUE(enterDataFolder(dir.path(), error)) << error;
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    // getcwd reports a path with symbolic links resolved, so the temporary folder's name is
    // resolved too before they are compared. With a null buffer realpath allocates the result,
    // which is freed below.
    char* real = realpath(dir.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(std::string(now), real);
    std::free(real);

    // Both refusals end in the system's own error text, which tells a missing folder from a name
    // that exists but is a plain file.
    EXPECT_FALSE(enterDataFolder(dir.file("none"), error));
    EXPECT_EQ(error, "cannot use --data " + dir.file("none") + ": No such file or directory");
    writeFile(dir.file("plain"), "x");
    EXPECT_FALSE(enterDataFolder(dir.file("plain"), error));
    EXPECT_EQ(error, "cannot use --data " + dir.file("plain") + ": Not a directory");
    ASSERT_EQ(chdir(here), 0);
}
