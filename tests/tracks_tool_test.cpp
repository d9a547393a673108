// velkra-tracks as a real program: build, dump and check on files in a temporary folder, exit
// statuses and messages.
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string TOOL = std::string(VELKRA_BUILD_DIR) + "/velkra-tracks";

// What one run left behind: tests compare status with 0 for success, 1 for a failure or finding
// and 2 for wrong usage.
struct ToolRun {
    int status; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// A final newline does not add an empty line, and empty text gives an empty list, so a caller that
// takes front() must know there was output.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Hidden entries are left out, so temporary files with a leading dot do not show here; allEntries
// below lists those as well. A folder that cannot be opened gives an empty set.
std::set<std::string> listDir(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.')
                names.insert(e->d_name);
        }
        closedir(d);
    }
    return names;
}

// Gives each test a new folder under /tmp, which is also the working directory of its runs unless
// the test names another, so relative paths in arguments and messages refer to it.
class TracksTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be an array that can be changed
        // and not a pointer to a literal.
        char dirTemplate[] = "/tmp/velkra_tracks_XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        dir = dirTemplate;
    }
    // The generated path has no blanks or shell characters, so it goes into the command unquoted.
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

    // Runs the tool with the given arguments in the given folder (default: the test's folder); a
    // tool that hangs is killed after a minute and fails the test.
    ToolRun run(const std::vector<std::string>& args, const std::string& cwd = "") {
        std::vector<std::string> argv = {TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProcessResult p = runProcess(argv, cwd.empty() ? dir : cwd, {}, 60.0);
        EXPECT_FALSE(p.timedOut) << "velkra-tracks did not end within 60 s";
        // A negative exit code means the process ended by a signal: SIGKILL, 9, becomes 137. That
        // cannot be mistaken for the statuses 0, 1 and 2 the tests expect.
        return {p.exitCode >= 0 ? p.exitCode : 128 + p.signal, p.out, p.err};
    }

    std::string dir;
};

// A choreography the size of a demo's: dozens of tracks, hundreds of keys, all notations.
std::string bigScript() {
    // The seed is fixed, so the script is the same on every run. It declares scene, forty fx
    // tracks and the odd name, 42 tracks in all.
    std::mt19937 rng(7);
    const char* interps[] = {"step", "linear", "smooth", "ramp"};
    std::string s = "# generated\ntrack scene\n0 0\n64:0 1 # tunnel\n\n";
    for (int t = 0; t < 40; t++) {
        // The suffix letter goes round with t, so track 3 is fx3:param.w. Every third track has no
        // interpolation on its header and leaves its plain keys to the default.
        s += "track fx" + std::to_string(t) + ":param." + "xyzw"[t % 4] + (t % 3 ? " linear" : "") + "\n";
        // Rows start at -49 to 0 and rise by 1 to 64 a key, so they stay in strict order and some
        // tracks begin before row 0.
        int row = -static_cast<int>(rng() % 50);
        for (int k = 0; k < 15; k++) {
            const float value = static_cast<float>(static_cast<int>(rng() % 20001) - 10000) / 997.0f;
            char num[32];
            // Seven digits may not give back this exact float, which does no harm: the test
            // compares the files of two builds, not the files with this value.
            std::snprintf(num, sizeof num, "%.7g", static_cast<double>(value));
            std::string pos = std::to_string(row);
            // Only rows from 0 up are written as bar:beat:row, since a negative bar is refused.
            // Row 148 becomes 148 / 32 = 4, 148 % 32 / 8 = 2 and 148 % 8 = 4, so 4:2:4.
            if (row >= 0 && k % 2)
                pos = std::to_string(row / 32) + ":" + std::to_string(row % 32 / 8) + ":" + std::to_string(row % 8);
            s += pos + "  " + num + (k % 3 ? std::string("  ") + interps[rng() % 4] : "") + "\n";
            row += 1 + static_cast<int>(rng() % 64);
        }
    }
    return s + "track \"odd name \\\"\\xE9\\\"\"\n";
}

// Goes round once: build from the script, dump every file into one new script, build that in
// another folder and compare file by file. Anything dump rounds or leaves out shows as a
// difference in bytes.
TEST_F(TracksTool, DumpThenBuildGivesTheSameBytes) {
    writeFile(dir + "/demo.tracks", bigScript());
    ToolRun r = run({"build", "demo.tracks"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> built = listDir(dir);
    built.erase("demo.tracks");
    ASSERT_EQ(built.size(), 42u);
    // Two keys of 9 bytes after a 4-byte count make 22. The second row is 64:0, or 2048, which is
    // 0x800 and so 00 08 00 00 in the file. The length is passed because the literal is full of
    // zero bytes.
    EXPECT_EQ(readFile(dir + "/sync_scene.track"),
              std::string("\x02\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0" "\0\x08\0\0" "\0\0\x80\x3f" "\0", 22));
    EXPECT_TRUE(built.count("sync_fx3-3Aparam.w.track"));
    EXPECT_TRUE(built.count("sync_odd-20name-20-22-E9-22.track"));

    std::vector<std::string> dumpArgs = {"dump"};
    for (const std::string& f : built)
        dumpArgs.push_back(f);
    const ToolRun dumped = run(dumpArgs);
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(dumped.err, "");
    ASSERT_EQ(mkdir((dir + "/again").c_str(), 0755), 0);
    writeFile(dir + "/again/dumped.tracks", dumped.out);
    r = run({"build", "--out", "again", "again/dumped.tracks"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& f : built)
        EXPECT_EQ(readFile(dir + "/again/" + f), readFile(dir + "/" + f)) << f;
    // The one entry more is dumped.tracks, so the second build made no track file the first had
    // not.
    EXPECT_EQ(listDir(dir + "/again").size(), built.size() + 1);

    // A folder of good files gives no output at all, and neither the script nor the subfolder in
    // it is reported.
    const ToolRun checked = run({"check"});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out + checked.err, "");
}

// Plants one kind of damage per file, next to a good track and a file of another type, and expects
// one line for each damaged file and none for the others.
TEST_F(TracksTool, CheckReportsEachDamagedFile) {
    writeFile(dir + "/good.tracks", "track good linear\n0 1\n8 2\n");
    ASSERT_EQ(run({"build", "good.tracks"}).status, 0);
    // One valid key: row 5, value 1.0 and interpolation code 1. The files below are damaged around
    // it by a wrong count, extra bytes, the same key twice or a changed last byte.
    const std::string key = std::string("\x05\0\0\0" "\0\0\x80\x3f" "\x01", 9);
    writeFile(dir + "/sync_negative.track", std::string("\xff\xff\xff\xff", 4));
    writeFile(dir + "/sync_short.track", std::string("\x02\0\0\0", 4) + key);
    writeFile(dir + "/sync_long.track", std::string("\x01\0\0\0", 4) + key + "zz");
    writeFile(dir + "/sync_order.track", std::string("\x02\0\0\0", 4) + key + key);
    writeFile(dir + "/sync_code.track", std::string("\x01\0\0\0", 4) + key.substr(0, 8) + "\x07");
    // The bytes are a valid track without keys, so only the name is at fault: 61 is the letter a,
    // which needs no escape.
    writeFile(dir + "/sync_-61.track", std::string("\0\0\0\0", 4));
    writeFile(dir + "/not_a_track.bin", "x");

    const ToolRun r = run({"check", dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    const std::string p = dir + "/";
    // Findings go to standard output, sorted by file name and prefixed with the folder as it was
    // given. The short file holds 4 + 9 = 13 of the 22 bytes its count calls for.
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{
                  p + "sync_-61.track: name does not decode (track files are named sync_<encoded name>.track)",
                  p + "sync_code.track: unknown interpolation code 7 at key 0 (row 5)",
                  p + "sync_long.track: trailing bytes: 2 after the last key",
                  p + "sync_negative.track: bad count: -1",
                  p + "sync_order.track: rows out of order: key 1 (row 5) does not come after row 5",
                  p + "sync_short.track: truncated: 2 keys need 22 bytes, the file has 13",
              }));

    // dump refuses what check reports, and goes on with the other files.
    const ToolRun d = run({"dump", "sync_short.track", "sync_good.track", "sync_-61.track"});
    EXPECT_EQ(d.status, 1);
    // The position after # is a comment to the script parser, so dump's output can be built again
    // as it stands. The good file is dumped although the one before it failed.
    EXPECT_EQ(d.out, "track good\n0  1  linear  # 0:0\n8  2  linear  # 0:1\n");
    EXPECT_EQ(lines(d.err).size(), 2u);
    EXPECT_NE(d.err.find("sync_short.track: truncated"), std::string::npos) << d.err;
}

// The first track is valid and a file for it exists already, yet it must keep its old bytes: an
// error anywhere in the script stops the build before it replaces a file.
TEST_F(TracksTool, BadScriptWritesNothing) {
    writeFile(dir + "/bad.tracks", "track fine\n0 1\n\ntrack broken\n0 1\n4:5 2\n");
    writeFile(dir + "/sync_fine.track", "old");
    const ToolRun r = run({"build", "bad.tracks"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "bad.tracks:6: beat 5 in '4:5' is past the bar (beats 0 to 3)\n");
    EXPECT_EQ(listDir(dir), (std::set<std::string>{"bad.tracks", "sync_fine.track"}));
    EXPECT_EQ(readFile(dir + "/sync_fine.track"), "old");

    // Binary junk is just a bad script.
    std::string junk;
    for (int i = 0; i < 4096; i++)
        junk += static_cast<char>(i * 37 % 256);
    writeFile(dir + "/junk.tracks", junk);
    const ToolRun j = run({"build", "junk.tracks"});
    EXPECT_EQ(j.status, 1);
    EXPECT_EQ(j.err.rfind("junk.tracks:1: ", 0), 0u) << j.err;
}

// These failures come from the file system and end with status 1, like a bad script. The messages
// are compared whole, including the system's English text for a missing file.
TEST_F(TracksTool, FailuresOutsideTheScript) {
    writeFile(dir + "/s.tracks", "track a\n0 1\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"build", "missing.tracks"}, "velkra-tracks: cannot read missing.tracks: No such file or directory\n"},
        {{"build", "s.tracks", "--out", "nowhere"},
         "velkra-tracks: cannot enter folder 'nowhere': No such file or directory\n"},
        {{"check", "nowhere"}, "velkra-tracks: cannot open folder nowhere: No such file or directory\n"},
        {{"dump", "sync_missing.track"}, "sync_missing.track: cannot read: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err, c.err);
    }
    // The missing output folder is not created, and no track file lands in the working directory
    // instead.
    EXPECT_EQ(listDir(dir), (std::set<std::string>{"s.tracks"}));
}

// Missing, surplus, repeated and unknown arguments end with status 2, which tells them apart from
// failed work. The reason and the usage text share one line on standard error, and nothing is
// written.
TEST_F(TracksTool, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frob"},
        {"dump"},
        {"build"},
        {"build", "a", "b"},
        {"build", "a", "--out"},
        {"build", "a", "--out", "x", "--out", "y"},
        {"build", "a", "--verbose"},
        {"check", "a", "b"},
        {"check", "-x"},
        {"check", "--script"},
        {"check", "--script", "a", "--script", "b"},
        {"--data"},
    };
    for (const auto& args : cases) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(r.out, "");
        ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("velkra-tracks: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: velkra-tracks [--data DIR] dump FILE... | build SCRIPT [--out DIR] [--prune] | "
                             "check [DIR] [--script FILE]"),
                  std::string::npos);
    }
    EXPECT_EQ(listDir(dir), std::set<std::string>{});
}

} // namespace

namespace {

// Every entry of a folder, hidden ones included, sorted.
std::vector<std::string> allEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    // readdir gives no fixed order, and callers compare the list with a sorted vector.
    std::sort(names.begin(), names.end());
    return names;
}

// The size test must come first: for a shorter s the unsigned subtraction would wrap round.
bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A process id that no process has: a child that has ended and been reaped.
pid_t deadProcessId() {
    const pid_t child = fork();
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // program, which would otherwise run or print a second time.
    if (child == 0)
        _exit(0);
    // Until it is reaped, an ended child still holds its process id and would count as existing.
    waitpid(child, nullptr, 0);
    return child;
}

} // namespace

// What a build killed before its renames leaves: hidden files only, which check lists and the next
// build removes, those of a process still running (a build in progress) and anything else left
// alone. First planted leftovers, then a real build of thousands of tracks killed with SIGKILL.
TEST_F(TracksTool, AKilledBuildsTemporaryFilesAreHiddenListedByCheckAndRemovedByTheNextBuild) {
    const std::string dead = std::to_string(deadProcessId());
    // The test's own process id, which stays in use for as long as the test runs.
    const std::string alive = std::to_string(getpid());
    // A leftover is an ordinary file named sync_<name>.track.<process id>-<number>.tmp, with or
    // without a leading dot, whose process is gone. Each of the last four entries breaks one of
    // these conditions: a live process, a folder, an id that is no number, and a name without
    // sync_.
    const struct {
        std::string name;
        bool folder;
        bool stale; // listed by check and removed by build
    } planted[] = {
        {".sync_scene.track." + dead + "-0.tmp", false, true},
        {".sync_fx-3Aa.x.track." + dead + "-12.tmp", false, true},
        {"sync_scene.track." + dead + "-1.tmp", false, true}, // visible, as older builds named them
        {".sync_scene.track." + alive + "-0.tmp", false, false},
        {".sync_dir.track." + dead + "-0.tmp", true, false},
        {".sync_scene.track.x" + dead + "-0.tmp", false, false},
        {".other.track." + dead + "-0.tmp", false, false},
    };
    std::vector<std::string> expectedCheck, kept;
    for (const auto& p : planted) {
        if (p.folder)
            ASSERT_EQ(mkdir((dir + "/" + p.name).c_str(), 0755), 0);
        else
            writeFile(dir + "/" + p.name, "half a track");
        if (p.stale)
            expectedCheck.push_back(p.name + ": left by an interrupted build (the next build removes it)");
        else
            kept.push_back(p.name);
    }
    std::sort(expectedCheck.begin(), expectedCheck.end());
    ToolRun checked = run({"check"});
    std::vector<std::string> listed = lines(checked.out);
    // Only the lines about leftovers are compared, so other findings of check on this folder do
    // not matter here.
    listed.erase(std::remove_if(listed.begin(), listed.end(),
                                [](const std::string& l) { return l.find("left by") == std::string::npos; }),
                 listed.end());
    EXPECT_EQ(listed, expectedCheck) << checked.out;
    EXPECT_EQ(checked.status, 1);

    writeFile(dir + "/demo.tracks", "track scene\n0 1\n");
    ToolRun built = run({"build", "demo.tracks"});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(lines(built.out).front(), "removed 3 temporary files an interrupted build left in .");
    // The build adds one track file. Beyond that and the script, exactly the planted entries that
    // are not stale may remain.
    kept.insert(kept.end(), {"demo.tracks", "sync_scene.track"});
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(allEntries(dir), kept);
    for (const auto& p : planted) {
        if (!p.stale && !p.folder) {
            EXPECT_EQ(readFile(dir + "/" + p.name), "half a track") << p.name;
        }
    }

    // A real build, killed while it writes its temporary files.
    const std::string real = dir + "/real";
    ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
    std::string script;
    // Thousands of tracks make the build long enough to be caught while its temporary files exist.
    for (int t = 0; t < 5000; t++)
        script += "track t" + std::to_string(t) + "\n0 " + std::to_string(t) + "\n";
    writeFile(real + "/demo.tracks", script);
    // The output files lie outside the folder being built, so they do not enter the listings and
    // counts taken there.
    const pid_t pid = startInOwnGroup({TOOL, "build", "demo.tracks"}, real, dir + "/err", {}, dir + "/out");
    ASSERT_GT(pid, 0);
    const auto temporaries = [&] {
        std::vector<std::string> found;
        for (const std::string& name : allEntries(real))
            if (endsWith(name, ".tmp"))
                found.push_back(name);
        return found;
    };
    ASSERT_TRUE(waitFor([&] { return !temporaries().empty(); }, 60.0)) << readFile(dir + "/err");
    kill(pid, SIGKILL);
    // The exit is awaited before the folder is read: after it no more files can appear, and the
    // next build can find the process gone.
    ASSERT_NE(waitForExit(pid, 60.0), -1);
    const std::vector<std::string> left = temporaries();
    // If the renames had all been done before the kill, nothing would be left over and the checks
    // below would prove nothing.
    ASSERT_FALSE(left.empty()) << "the build finished before the kill";
    for (const std::string& name : left)
        EXPECT_EQ(name[0], '.') << name << " is not hidden";
    checked = run({"check"}, real);
    EXPECT_EQ(checked.status, 1);
    size_t listedCount = 0;
    // The comparison adds 1 for each matching line and 0 for the others.
    for (const std::string& l : lines(checked.out))
        listedCount += l.find(": left by an interrupted build") != std::string::npos;
    EXPECT_EQ(listedCount, left.size());
    built = run({"build", "demo.tracks"}, real);
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(lines(built.out).front(), "removed " + std::to_string(left.size()) + " temporary " +
                                             (left.size() == 1 ? "file" : "files") + " an interrupted build left in .");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    // 5000 track files and the script; hidden files are counted too, so no leftover can escape
    // this.
    EXPECT_EQ(allEntries(real).size(), 5001u);
}

// A track file that is a link stays one, and the file it leads to gets the new bytes, as edit mode's
// saves do: a link to another folder, a chain of relative links, a dangling link (its target made).
// The bytes are those of a build into a plain folder; no temporary file stays in either folder.
TEST_F(TracksTool, BuildWritesThroughLinkedTrackFiles) {
    const std::string script = "track scene\n0 1\ntrack post:rbs\n0 0\n8 2 linear\ntrack sky:gain\n4 3\n";
    ASSERT_EQ(mkdir((dir + "/plain").c_str(), 0755), 0);
    writeFile(dir + "/plain/demo.tracks", script);
    // This build into ordinary files supplies the bytes that the linked files are compared with.
    ASSERT_EQ(run({"build", "demo.tracks"}, dir + "/plain").status, 0);

    ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/store").c_str(), 0755), 0);
    writeFile(dir + "/data/demo.tracks", script);
    writeFile(dir + "/store/scene", "old");
    // A relative link is resolved from the folder that holds it, so ../store/scene leads from data
    // to the store folder beside it.
    ASSERT_EQ(symlink("../store/scene", (dir + "/data/sync_scene.track").c_str()), 0);
    ASSERT_EQ(symlink("hop", (dir + "/data/sync_post-3Arbs.track").c_str()), 0);
    // The second link of the chain: the track file leads to hop, and hop to store/rbs by its full
    // path.
    ASSERT_EQ(symlink((dir + "/store/rbs").c_str(), (dir + "/data/hop").c_str()), 0);
    writeFile(dir + "/store/rbs", "old");
    // Nothing exists at store/gain yet, so the build has to create the file there and leave the
    // link in place.
    ASSERT_EQ(symlink("../store/gain", (dir + "/data/sync_sky-3Again.track").c_str()), 0);

    const ToolRun built = run({"build", "demo.tracks"}, dir + "/data");
    ASSERT_EQ(built.status, 0) << built.err;
    const struct {
        const char* link;
        const char* to;
        const char* file;
        const char* plain;
    } rows[] = {
        {"sync_scene.track", "../store/scene", "store/scene", "sync_scene.track"},
        {"sync_post-3Arbs.track", "hop", "store/rbs", "sync_post-3Arbs.track"},
        {"sync_sky-3Again.track", "../store/gain", "store/gain", "sync_sky-3Again.track"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.link);
        char target[4096] = {};
        // readlink adds no terminating zero; the zeroed buffer, with one byte held back, supplies
        // it. On an ordinary file the call fails with -1, which is how a replaced link is noticed.
        ASSERT_GT(readlink((dir + "/data/" + row.link).c_str(), target, sizeof target - 1), 0) << "no more a link";
        EXPECT_STREQ(target, row.to);
        // The target is read by its own path, so this shows that the bytes arrived in the store
        // folder.
        EXPECT_EQ(readFile(dir + "/" + row.file), readFile(dir + "/plain/" + row.plain));
    }
    EXPECT_EQ(allEntries(dir + "/data"), (std::vector<std::string>{"demo.tracks", "hop", "sync_post-3Arbs.track",
                                                                   "sync_scene.track", "sync_sky-3Again.track"}));
    // gain is new and was made through its dangling link; a temporary file left beside a target
    // would show up in this list.
    EXPECT_EQ(allEntries(dir + "/store"), (std::vector<std::string>{"gain", "rbs", "scene"}));
    const ToolRun checked = run({"check"}, dir + "/data");
    EXPECT_EQ(checked.status, 0) << checked.out;
}
