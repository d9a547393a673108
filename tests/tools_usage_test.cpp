// Every program's --help and a bad option, run for real in an empty folder: usage on standard
// output with 0, one line naming the option on standard error with 2, and no file written either way.
#include "process.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

} // namespace

TEST(ToolsUsage, HelpAndABadOption) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        int status;
        const char* outStarts; // standard output begins with this ("" for nothing at all)
        const char* errLine;   // the first line of standard error begins with this ("" for nothing)
    } rows[] = {
        {"velkra", {"--help"}, 0, "usage: velkra ", ""},
        {"velkra", {"--bogus"}, 2, "", "velkra: unknown option '--bogus'"},
        {"velkra-capture", {"--help"}, 0, "usage: velkra-capture ", ""},
        {"velkra-capture",
         {"--bogus", "--null"},
         2,
         "",
         "velkra-capture: unknown option '--bogus' (see --help)"},
        {"velkra-tracks", {"--help"}, 0, "usage: velkra-tracks ", ""},
        {"velkra-tracks", {"help"}, 0, "usage: velkra-tracks ", ""},
        {"velkra-tracks",
         {"build", "s.tracks", "--bogus"},
         2,
         "",
         "velkra-tracks: unknown option '--bogus'; usage: "},
        {"velkra-synth", {"--help"}, 0, "usage: velkra-synth OUTPUT.wav\n", ""},
        {"velkra-synth", {"--bogus"}, 2, "", "velkra-synth: unknown option '--bogus'; usage: velkra-synth"},
        {"velkra-synth", {"a.wav", "--bogus"}, 2, "", "velkra-synth: unknown option '--bogus'; usage: "},
        {"velkra-synth", {}, 2, "", "velkra-synth: no output file; usage: "},
        {"velkra-synth", {"a.wav", "b.wav"}, 2, "", "velkra-synth: one output file only; usage: "},
    };
    for (const auto& row : rows) {
        const std::string what = std::string(row.program) + (row.args.empty() ? "" : " " + row.args[0]);
        SCOPED_TRACE(what);
        TempDir dir;
        std::vector<std::string> argv = {buildPath(row.program)};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        // Nothing here needs a display or a sound card: usage comes before either.
        const ProcessResult r =
            runProcess(argv, dir.path(), {{"-DISPLAY", ""}, {"SDL_AUDIODRIVER", "dummy"}}, 60.0);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, row.status) << r.err;
        EXPECT_EQ(r.out.rfind(row.outStarts, 0), 0u) << r.out;
        if (row.outStarts[0] == '\0') {
            EXPECT_EQ(r.out, "");
        }
        if (row.errLine[0] == '\0') {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(firstLine(r.err).rfind(row.errLine, 0), 0u) << r.err;
        }
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{}) << "written by " << what;
    }
}

TEST(ToolsUsage, TracksHelpNamesEveryCommandAndOption) {
    const ProcessResult r = runProcess({buildPath("velkra-tracks"), "--help"}, "", {}, 60.0);
    ASSERT_EQ(r.exitCode, 0);
    for (const char* word : {"--data DIR", "dump FILE...", "build SCRIPT", "--out DIR", "--prune",
                             "check [DIR]", "--script FILE", "--help", "Exit status"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word << " in:\n" << r.out;
    }
}
