// The edit window's layout file: its text for a known layout, the round trip of every field, each
// kind of damaged line left out with one line naming the file and line while the rest is read,
// whole files of another kind or version ignored, a missing file silent, and where the file goes
// when the script's folder takes no new file.
#include "process.h"
#include "view_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <utime.h>

namespace {

ViewLayout everything() {
    ViewLayout l;
    l.panelHeight = 312;
    l.namesWidth = 180;
    l.curveHeight = 96;
    l.zoom = 2.25;
    l.scroll = -8.5;
    l.folded = {"sky", "(no group)"};
    l.chosen = "post:whiteout";
    l.armed = {"post:whiteout", "sky:sun.g"};
    l.filter = "sun g";
    l.bookmarks[0] = 99;
    l.bookmarks[8] = 0;
    l.loopStart = 4.137931034482759;
    l.loopEnd = 5.5;
    l.looping = true;
    return l;
}

// The lines of a file of this version, the given line third.
std::string withLine(const std::string& line) {
    return "velkra view 1\npanel 200\n" + line + "\nfilter kept\n";
}

} // namespace

TEST(ViewLayout, ItsTextReadsAsWrittenAndEveryFieldComesBack) {
    const ViewLayout l = everything();
    const std::string text = formatViewLayout(l);
    EXPECT_EQ(text, "velkra view 1\n"
                    "panel 312\n"
                    "names 180\n"
                    "curve 96\n"
                    "zoom 2.25\n"
                    "scroll -8.5\n"
                    "fold sky\n"
                    "fold (no group)\n"
                    "chosen post:whiteout\n"
                    "armed post:whiteout\n"
                    "armed sky:sun.g\n"
                    "filter sun g\n"
                    "bookmark 1 99\n"
                    "bookmark 9 0\n"
                    "loop 4.137931034482759 5.5 on\n");
    std::vector<std::string> complaints;
    const ViewLayout back = parseViewLayout(text, "demo.tracks.view", complaints);
    EXPECT_TRUE(complaints.empty()) << complaints.front();
    EXPECT_TRUE(back == l);
    // A default layout is the version line alone, and reads back as the default.
    EXPECT_EQ(formatViewLayout(ViewLayout{}), "velkra view 1\n");
    EXPECT_TRUE(parseViewLayout("velkra view 1\n", "v", complaints) == ViewLayout{});
    // Lines ending in CR LF, blank lines and comments, a loop that is off.
    const ViewLayout crlf = parseViewLayout(
        "velkra view 1\r\n\r\n# kept by hand\r\nchosen a:b\r\nloop 1 2 off\r\n", "v", complaints);
    EXPECT_TRUE(complaints.empty());
    EXPECT_EQ(crlf.chosen, "a:b");
    EXPECT_EQ(crlf.loopEnd, 2.0);
    EXPECT_FALSE(crlf.looping);
}

TEST(ViewLayout, ADamagedOrUnknownLineIsLeftOutWithOneLineAndTheRestIsRead) {
    const struct {
        const char* line;
        const char* complaint; // what follows "demo.tracks.view:3: "
    } cases[] = {
        {"panel", "panel needs one whole number of pixels; ignored"},
        {"panel 12.5", "panel needs one whole number of pixels; ignored"},
        {"panel 300 400", "panel needs one whole number of pixels; ignored"},
        {"panel -1", "panel -1 is out of range (0 to 16384); ignored"},
        {"names 16385", "names 16385 is out of range (0 to 16384); ignored"},
        {"curve 99999999999999999999", "curve needs one whole number of pixels; ignored"},
        {"zoom 0.01", "zoom 0.01 is out of range (0.05 to 64); ignored"},
        {"zoom 65", "zoom 65 is out of range (0.05 to 64); ignored"},
        {"zoom nan", "zoom needs one number; ignored"},
        {"zoom inf", "zoom needs one number; ignored"},
        {"zoom 1e999", "zoom needs one number; ignored"},
        {"scroll 2e9", "scroll 2e9 is out of range (-1000000000 to 1000000000); ignored"},
        {"scroll 3x", "scroll needs one number; ignored"},
        {"fold", "fold needs a name; ignored"},
        {"armed", "armed needs a name; ignored"},
        {"chosen", "chosen needs a name; ignored"},
        {"bookmark 0 10", "bookmark slot 0 is out of range (1 to 9); ignored"},
        {"bookmark 10 10", "bookmark slot 10 is out of range (1 to 9); ignored"},
        {"bookmark 3 -4", "bookmark row -4 is out of range (0 to 1073741824); ignored"},
        {"bookmark 3", "bookmark needs a slot and a row; ignored"},
        {"bookmark three 4", "bookmark needs a slot and a row; ignored"},
        {"loop 2 1 on", "loop 2 1 is out of range (0 <= start < end <= 86400); ignored"},
        {"loop -1 1 on", "loop -1 1 is out of range (0 <= start < end <= 86400); ignored"},
        {"loop 0 90000 on", "loop 0 90000 is out of range (0 <= start < end <= 86400); ignored"},
        {"loop 1 2 yes", "loop needs a start and an end in seconds and on or off; ignored"},
        {"loop 1 2", "loop needs a start and an end in seconds and on or off; ignored"},
        {"splitter 3", "unknown line \"splitter\"; ignored"},
        {"\x01\xff garbage", "unknown line \"\x01\xff\"; ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> complaints;
        const ViewLayout l = parseViewLayout(withLine(c.line), "demo.tracks.view", complaints);
        ASSERT_EQ(complaints.size(), 1u);
        EXPECT_EQ(complaints[0], std::string("demo.tracks.view:3: ") + c.complaint);
        // The lines around it are read; the damaged one changed nothing.
        ViewLayout want;
        want.panelHeight = 200;
        want.filter = "kept";
        EXPECT_TRUE(l == want) << formatViewLayout(l);
    }
}

TEST(ViewLayout, AFileOfAnotherKindOrVersionIsIgnoredWhole) {
    const struct {
        const char* text;
        const char* complaint;
    } cases[] = {
        {"panel 200\n",
         "v:1: not a velkra view file (its first line is not \"velkra view 1\"); the whole file ignored"},
        {"", nullptr},
        {"\n",
         "v:1: not a velkra view file (its first line is not \"velkra view 1\"); the whole file ignored"},
        {"velkra view\npanel 200\n",
         "v:1: not a velkra view file (its first line is not \"velkra view 1\"); the whole file ignored"},
        {"velkra view 2\npanel 200\n",
         "v:1: a view file of version 2, this velkra reads 1; the whole file ignored"},
        {"velkra view 0\n", "v:1: a view file of version 0, this velkra reads 1; the whole file ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> complaints;
        EXPECT_TRUE(parseViewLayout(c.text, "v", complaints) == ViewLayout{});
        if (c.complaint) {
            ASSERT_EQ(complaints.size(), 1u);
            EXPECT_EQ(complaints[0], c.complaint);
        } else {
            EXPECT_TRUE(complaints.empty());
        }
    }
}

// The files themselves, with the user's state folder in a temporary folder of the test's.
class ViewFileTest : public testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_STATE_HOME");
        hadState = old != nullptr;
        oldState = old ? old : "";
        setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    }
    void TearDown() override {
        if (hadState)
            setenv("XDG_STATE_HOME", oldState.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
    }
    TempDir dir;
    bool hadState = false;
    std::string oldState;
};

TEST_F(ViewFileTest, AMissingFileIsSilentAndASavedOneComesBackFromBesideTheScript) {
    const std::string script = dir.file("demo.tracks");
    std::vector<std::string> complaints;
    std::string from = "?";
    EXPECT_TRUE(loadViewLayout(script, complaints, &from) == ViewLayout{});
    EXPECT_TRUE(complaints.empty());
    EXPECT_EQ(from, "");

    std::string written, error;
    ASSERT_TRUE(saveViewLayout(script, everything(), written, error)) << error;
    EXPECT_EQ(written, dir.file("demo.tracks.view"));
    EXPECT_EQ(readFile(written), formatViewLayout(everything()));
    EXPECT_TRUE(loadViewLayout(script, complaints, &from) == everything());
    EXPECT_EQ(from, written);
    EXPECT_TRUE(complaints.empty());

    // Damaged on disk: the file and line named, the rest read.
    writeFile(written, "velkra view 1\nbookmark 2 7\nzoom -3\n");
    ViewLayout want;
    want.bookmarks[1] = 7;
    EXPECT_TRUE(loadViewLayout(script, complaints) == want);
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_EQ(complaints[0], written + ":3: zoom -3 is out of range (0.05 to 64); ignored");

    // A folder where the file should be: one line, and the default layout.
    complaints.clear();
    ASSERT_EQ(unlink(written.c_str()), 0);
    ASSERT_EQ(mkdir(written.c_str(), 0700), 0);
    EXPECT_TRUE(loadViewLayout(script, complaints) == ViewLayout{});
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_EQ(complaints[0], written + ": cannot be read (Is a directory); ignored");
}

TEST_F(ViewFileTest, AScriptFolderThatTakesNoFileSendsItUnderTheStateFolderAndTheNewerIsRead) {
    // The script's folder is not there: nothing can be made in it.
    const std::string script = dir.file("gone/demo.tracks");
    std::string written, error;
    ASSERT_TRUE(saveViewLayout(script, everything(), written, error)) << error;
    EXPECT_EQ(written.rfind(dir.file("state/velkra/"), 0), 0u) << written;
    EXPECT_EQ(written.substr(written.size() - 17), "%demo.tracks.view");
    std::vector<std::string> complaints;
    std::string from;
    EXPECT_TRUE(loadViewLayout(script, complaints, &from) == everything());
    EXPECT_EQ(from, written);

    // Both there: the newer one is the last session's.
    ASSERT_EQ(mkdir(dir.file("gone").c_str(), 0700), 0);
    ViewLayout beside;
    beside.filter = "beside";
    writeFile(dir.file("gone/demo.tracks.view"), formatViewLayout(beside));
    struct utimbuf old {
        1000000000, 1000000000
    };
    ASSERT_EQ(utime(dir.file("gone/demo.tracks.view").c_str(), &old), 0);
    EXPECT_TRUE(loadViewLayout(script, complaints) == everything());
    ASSERT_EQ(utime(written.c_str(), &old), 0);
    struct utimbuf newer {
        1000000100, 1000000100
    };
    ASSERT_EQ(utime(dir.file("gone/demo.tracks.view").c_str(), &newer), 0);
    EXPECT_EQ(loadViewLayout(script, complaints).filter, "beside");
    EXPECT_TRUE(complaints.empty());

    // Neither beside the script nor in a state folder (none is known): false, with the reason.
    unsetenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    unsetenv("HOME");
    EXPECT_FALSE(saveViewLayout(dir.file("gone2/demo.tracks"), everything(), written, error));
    EXPECT_EQ(written, "");
    EXPECT_NE(error.find("gone2"), std::string::npos) << error;
    if (home)
        setenv("HOME", oldHome.c_str(), 1);
}
