// The refusal through a real child process: whatever line breaks the file name or the reason hold,
// standard error gets exactly one line, and standard output the fatal message.
#include "child_mode.h"
#include "refusal.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

const int _refuseChild = childMode({"VELKRA_REFUSE_FILE", "VELKRA_REFUSE_REASON"},
                                   [](const std::vector<std::string>& v) {
                                       refuseFile(v[0], v[1], "Failed to load music " + v[0]);
                                   });

TEST(Refusal, ALineBreakInTheFileOrTheReasonStillMakesOneLine) {
    struct Case {
        std::string file;
        std::string reason;
        std::string line; // on standard error; the child runs as "exe" (/proc/self/exe)
    };
    const std::vector<Case> cases = {
        {"music.ogg", "page 3: bad checksum", "exe: music.ogg: page 3: bad checksum\n"},
        {"music.ogg", "first\nsecond", "exe: music.ogg: first second\n"},
        {"music.ogg", "first\rsecond", "exe: music.ogg: first second\n"},
        {"music.ogg", "first\r\nsecond\n", "exe: music.ogg: first  second \n"},
        {"a\nb.ogg", "\rfirst", "exe: a b.ogg:  first\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = runAsChild("", {{"VELKRA_REFUSE_FILE", c.file}, {"VELKRA_REFUSE_REASON", c.reason}});
        EXPECT_EQ(r.exitCode, 1) << c.line;
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.line;
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << c.line;
        EXPECT_EQ(r.out, "Failed to load music " + c.file + "\n");
    }
}

} // namespace
