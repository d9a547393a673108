// The authoring slips a demo maker makes most, each run through the real programs on a full copy of
// the data folder: the exact warning on standard error, standard output and status as before, and
// the frame it gives against the untouched folder's frame of the same moment. Then the one command
// line: --data and musical positions for velkra-capture and velkra-tracks, and --at against a
// longer capture.
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string NOT_KEY = "expected 'track NAME' or a key 'POSITION VALUE [INTERPOLATION]', found ";

// The data folder as shipped: music, shaders, the script and the track files built from it.
void copyData(const std::string& to) {
    for (const auto& entry : fs::directory_iterator(sourcePath("data"))) {
        fs::copy(entry.path(), to + "/" + entry.path().filename().string());
    }
}

void replaceIn(const std::string& path, const std::string& from, const std::string& to) {
    std::string text = readFile(path);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    text.replace(at, from.size(), to);
    writeFile(path, text);
}

// Line number (from 1) of the first line of the file that starts with the text.
int lineOf(const std::string& path, const std::string& start) {
    const std::string text = readFile(path);
    int line = 1;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1, ++line) {
        if (text.compare(at, start.size(), start) == 0) {
            return line;
        }
        if (text.find('\n', at) == std::string::npos) {
            break;
        }
    }
    return 0;
}

ProcessResult tool(const std::string& name, const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> argv{buildPath(name)};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, cwd, {{"SDL_AUDIODRIVER", "dummy"}});
}

// The PNG of one moment of the folder's demo.
std::string frameAt(const std::string& dir, const std::string& at, ProcessResult& r) {
    const std::string png = dir + "/moment.png";
    fs::remove(png);
    r = tool("velkra-capture", {"--at", at, "--out", "moment.png"}, dir);
    return readFile(png);
}

enum class Frame { Same, Differs, None };

struct Slip {
    const char* name;
    const char* at; // the moment whose frame is compared
    std::function<void(const std::string& dir)> make;
    std::vector<std::string> tracksArgs; // a velkra-tracks run before the capture, when not empty
    int tracksStatus;
    std::function<std::string(const std::string& dir)> tracksOut, tracksErr;
    int captureStatus;
    std::function<std::string(const std::string& dir)> captureErr; // exact, or a prefix for shader errors
    bool errIsPrefix;
    Frame frame;
    std::string checkOut; // velkra-tracks check afterwards: its exact output (status 1 when not empty)
    int checkStatus = -1; // when the status is not what the output implies
};

std::function<std::string(const std::string&)> text(const std::string& s) {
    return [s](const std::string&) { return s; };
}

} // namespace

TEST(Slips, EachIsNamedAndThePictureTellsTheSameStory) {
    const std::string wrote = "wrote 30 track files into .\n";
    const std::vector<Slip> slips = {
        {"misspelt track in the script, rebuilt", "8:0",
         [](const std::string& d) { replaceIn(d + "/demo.tracks", "track sky:lcolor.g", "track sky:lcolr.g"); },
         {"build", "demo.tracks"}, 0, text(wrote),
         text("warning: sync_sky-3Alcolor.g.track is not a track of demo.tracks (--prune removes it)\n"), 0,
         text(""), false, Frame::Same, "sync_sky-3Alcolor.g.track: no track of demo.tracks has this file\n"},
        {"deleted track file", "16:2", [](const std::string& d) { fs::remove(d + "/sync_scene.track"); }, {}, 0,
         text(""), text(""), 0,
         text("warning: no track file sync_scene.track for track scene (it reads 0)\n"
              "warning: demo.tracks has tracks with no file: scene; run velkra-tracks build demo.tracks\n"),
         false, Frame::Differs, "demo.tracks: track scene has no file sync_scene.track\n"},
        {"script edited, not rebuilt", "8:0",
         [](const std::string& d) {
             replaceIn(d + "/demo.tracks", "8:0     0.48", "8:0     0.9");
             // Newer than every track file, whatever the copy's clock did.
             fs::last_write_time(d + "/demo.tracks", fs::file_time_type::clock::now() + std::chrono::hours(1));
         },
         {}, 0, text(""), text(""), 0,
         text("warning: demo.tracks differs from its track files in: sky:lcolor.g (the script is newer); run "
              "velkra-tracks build demo.tracks\n"),
         false, Frame::Same, "sync_sky-3Alcolor.g.track: differs from track sky:lcolor.g of demo.tracks\n"},
        {"misspelt uniform in a shader", "8:0",
         [](const std::string& d) {
             std::string s = readFile(d + "/sky.frag");
             for (size_t at; (at = s.find("u_sky_lcolor")) != std::string::npos;) {
                 s.replace(at, 12, "u_sky_lcolr");
             }
             writeFile(d + "/sky.frag", s);
         },
         {}, 0, text(""), text(""), 0,
         text("warning: sky.frag has no active uniform u_sky_lcolor (track sky:lcolor.r drives nothing)\n"), false,
         Frame::Differs, ""},
        {"shader syntax error", "8:0",
         [](const std::string& d) { replaceIn(d + "/sky.frag", "void main", "void main("); }, {}, 0, text(""),
         text(""), 1,
         [](const std::string& d) {
             const int line = lineOf(d + "/sky.frag", "void main((");
             return "sky.frag: does not compile\nsky.frag:" + std::to_string(line) + ": ";
         },
         true, Frame::None, ""},
        {"trak for track", "8:0",
         [](const std::string& d) { replaceIn(d + "/demo.tracks", "track sky:mult", "trak sky:mult"); },
         {"build", "demo.tracks"}, 1, text(""),
         [](const std::string& d) {
             return "demo.tracks:" + std::to_string(lineOf(d + "/demo.tracks", "trak sky:mult")) + ": " + NOT_KEY +
                    "'trak'\n";
         },
         0, text("warning: demo.tracks has errors, so the track files are not its build (velkra-tracks build "
                 "demo.tracks shows why)\n"),
         false, Frame::Same, "", 1},
    };
    std::map<std::string, std::string> baseline;
    {
        TempDir clean;
        copyData(clean.path());
        for (const char* at : {"8:0", "16:2"}) {
            ProcessResult r;
            baseline[at] = frameAt(clean.path(), at, r);
            ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
            ASSERT_EQ(r.err, "") << "the shipped folder gives no warning";
            ASSERT_FALSE(baseline[at].empty());
        }
        const ProcessResult check = tool("velkra-tracks", {"check"}, clean.path());
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_EQ(check.out + check.err, "");
    }
    for (const Slip& slip : slips) {
        SCOPED_TRACE(slip.name);
        TempDir dir;
        copyData(dir.path());
        slip.make(dir.path());
        if (!slip.tracksArgs.empty()) {
            const ProcessResult r = tool("velkra-tracks", slip.tracksArgs, dir.path());
            EXPECT_EQ(r.exitCode, slip.tracksStatus) << r.out << r.err;
            EXPECT_EQ(r.out, slip.tracksOut(dir.path()));
            EXPECT_EQ(r.err, slip.tracksErr(dir.path()));
        }
        ProcessResult r;
        const std::string frame = frameAt(dir.path(), slip.at, r);
        EXPECT_EQ(r.exitCode, slip.captureStatus) << r.out << r.err;
        const std::string err = slip.captureErr(dir.path());
        if (slip.errIsPrefix) {
            EXPECT_EQ(r.err.substr(0, err.size()), err) << r.err;
            EXPECT_EQ(r.out.rfind("Error compiling shader:\n", 0), 0u) << r.out;
        } else {
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(r.out.rfind("velkra-capture: 1 frame", 0), 0u) << r.out;
        }
        if (slip.frame == Frame::None) {
            EXPECT_EQ(frame, "");
        } else if (slip.frame == Frame::Same) {
            EXPECT_TRUE(frame == baseline[slip.at]) << "the picture should not change";
        } else {
            EXPECT_FALSE(frame.empty());
            EXPECT_FALSE(frame == baseline[slip.at]) << "the picture should change";
        }
        const ProcessResult check = tool("velkra-tracks", {"check"}, dir.path());
        EXPECT_EQ(check.out, slip.checkOut);
        EXPECT_EQ(check.exitCode, slip.checkStatus >= 0 ? slip.checkStatus : slip.checkOut.empty() ? 0 : 1)
            << check.err;
    }
}

TEST(Slips, PruneRemovesTheFilesTheScriptNoLongerNames) {
    TempDir dir;
    copyData(dir.path());
    replaceIn(dir.path() + "/demo.tracks", "track sky:lcolor.g", "track sky:lcolr.g");
    const ProcessResult r = tool("velkra-tracks", {"build", "demo.tracks", "--prune"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "wrote 30 track files into .\nremoved sync_sky-3Alcolor.g.track\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(dir.file("sync_sky-3Alcolor.g.track")));
    EXPECT_TRUE(fs::exists(dir.file("sync_sky-3Alcolr.g.track")));
    const ProcessResult check = tool("velkra-tracks", {"check"}, dir.path());
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out, "");
}

TEST(Slips, EveryToolRunsFromAnywhereWithData) {
    TempDir data, elsewhere;
    copyData(data.path());
    fs::remove(data.file("sync_scene.track"));
    // velkra-tracks: paths are taken in the data folder.
    ProcessResult r = tool("velkra-tracks", {"--data", data.path(), "check"}, elsewhere.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "demo.tracks: track scene has no file sync_scene.track\n");
    r = tool("velkra-tracks", {"--data", data.path(), "build", "demo.tracks"}, elsewhere.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(data.file("sync_scene.track")));
    r = tool("velkra-tracks", {"--data", elsewhere.file("none"), "check"}, elsewhere.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.rfind("velkra-tracks: cannot use --data " + elsewhere.file("none") + ": ", 0), 0u) << r.err;

    // velkra-capture: the demo's files from the data folder, the output where it was started.
    r = tool("velkra-capture", {"--data", data.path(), "--at", "8:0", "--out", "here.png"}, elsewhere.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(elsewhere.file("here.png")));
    ProcessResult inData;
    EXPECT_TRUE(readFile(elsewhere.file("here.png")) == frameAt(data.path(), "8:0", inData));
    r = tool("velkra-capture", {"--data", elsewhere.file("none"), "--null"}, elsewhere.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.rfind("velkra-capture: cannot use --data " + elsewhere.file("none") + ": ", 0), 0u) << r.err;
}

TEST(Slips, AtGivesTheFrameOfALongerCaptureAtTheSameMoment) {
    TempDir data;
    copyData(data.path());
    // The moment is compared with the first frame of longer captures at the same rate (60 fps) that
    // start there, whose files carry their frame in a capture of the whole: 1.5 s is frame 90, and
    // 2:0 (row 64, 2.7586 s) lies within frame 165.
    ProcessResult r = tool("velkra-capture", {"--start", "1.5", "--duration", "0.05", "--out", "seq"}, data.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("velkra-capture: 3 frames", 0), 0u) << r.out;
    r = tool("velkra-capture", {"--start", "2:0", "--duration", "0:0:1", "--out", "bar2"}, data.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // One row at 60 fps: 1/23.2 s holds frames 0, 1 and 2.
    EXPECT_EQ(r.out.rfind("velkra-capture: 3 frames", 0), 0u) << r.out;
    ProcessResult at;
    const std::string one = frameAt(data.path(), "1.5", at);
    ASSERT_EQ(at.exitCode, 0) << at.out << at.err;
    EXPECT_EQ(at.out.rfind("velkra-capture: 1 frames in ", 0), 0u) << at.out;
    EXPECT_EQ(readFile(data.file("moment.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_TRUE(one == readFile(data.file("seq/frame_00090.png")));
    EXPECT_FALSE(one == readFile(data.file("seq/frame_00091.png")));
    EXPECT_TRUE(frameAt(data.path(), "2:0", at) == readFile(data.file("bar2/frame_00165.png")));
    EXPECT_TRUE(fs::exists(data.file("bar2/frame_00167.png")));
    EXPECT_FALSE(fs::exists(data.file("bar2/frame_00168.png")));

    // --at is one moment: the options of a sequence are refused, and the file must be a PNG.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--at", "1", "--out", "x.jpg"}, {"--at", "1", "--out", "x.png", "--duration", "1"},
             {"--at", "1:4", "--out", "x.png"}, {"--at", "1", "--start", "2", "--out", "x.png"}}) {
        r = tool("velkra-capture", args, data.path());
        EXPECT_EQ(r.exitCode, 2) << args[1] << args[3];
        EXPECT_EQ(r.out, "");
    }
}
