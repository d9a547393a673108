// velkra-capture: its option handling, frame files, encoder process and progress display as
// library code, then the program itself run from a test data folder (real music, stand-in scene
// shaders): reproducible frames whose noise and file names are those of the whole capture; one-line
// errors with status 2; real videos checked with ffprobe; a failing or missing ffmpeg.
#include "capture_options.h"
#include "demo_fixture.h"
#include "frame_file.h"
#include "frame_span.h"
#include "noise_reference.h"
#include "process.h"
#include "progress_meter.h"
#include "scene_shaders.h"
#include "video_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stb_image.h>

namespace {

namespace fs = std::filesystem;

bool isFolder(const std::string& path) {
    return fs::is_directory(path);
}

// True when flag is followed by value somewhere in args.
bool has(const std::vector<std::string>& args, const std::string& flag, const std::string& value) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == flag && args[i + 1] == value) {
            return true;
        }
    }
    return false;
}

} // namespace

// ---- Options and checks made before start-up ----

TEST(CaptureOptions, ReadsEveryOptionInBothFormsWithDefaults) {
    CaptureOptions o;
    std::string error;
    ASSERT_TRUE(parseCaptureOptions({"--out", "frames"}, o, error)) << error;
    EXPECT_EQ(o.start, 0.0);
    EXPECT_LT(o.duration, 0.0) << "no duration: to the end of the music";
    EXPECT_EQ(o.fps, 60);
    EXPECT_EQ(o.outDir, "frames");
    EXPECT_EQ(o.video, "");
    EXPECT_FALSE(o.null);
    EXPECT_EQ(o.width, 0) << "no --size: the window's own size";
    EXPECT_EQ(o.height, 0);

    CaptureOptions p;
    ASSERT_TRUE(parseCaptureOptions(
        {"--start", "1.5", "--duration=2", "--fps", "30", "--video", "-a b.WEBM", "--null"}, p, error))
        << error;
    EXPECT_EQ(p.start, 1.5);
    EXPECT_EQ(p.duration, 2.0);
    EXPECT_EQ(p.fps, 30);
    EXPECT_EQ(p.video, "-a b.WEBM") << "a value may start with a dash";
    EXPECT_TRUE(p.null);

    // 16:9 in both spellings of the x; an odd side is fine for PNG frames, and --at takes a size.
    const struct {
        std::vector<std::string> args;
        int width;
        int height;
    } sizes[] = {
        {{"--size", "1920x1080", "--video", "a.mp4"}, 1920, 1080},
        {{"--size=3840X2160", "--null"}, 3840, 2160},
        {{"--size", "16x9", "--out", "frames"}, 16, 9},
        {{"--size", "1040x585", "--at", "3", "--out", "x.png"}, 1040, 585},
    };
    for (const auto& size : sizes) {
        CaptureOptions s;
        ASSERT_TRUE(parseCaptureOptions(size.args, s, error)) << size.args[1] << ": " << error;
        EXPECT_EQ(s.width, size.width) << size.args[1];
        EXPECT_EQ(s.height, size.height) << size.args[1];
    }

    CaptureOptions part;
    ASSERT_TRUE(parseCaptureOptions({"--part", "3/8", "--video", "seg.mp4"}, part, error)) << error;
    EXPECT_EQ(part.part, 3);
    EXPECT_EQ(part.parts, 8);
    EXPECT_EQ(p.parts, 0) << "no --part: the whole capture";

    CaptureOptions h;
    ASSERT_TRUE(parseCaptureOptions({"--fps", "0", "--help", "--bogus"}, h, error));
    EXPECT_TRUE(h.help) << "--help wins over everything else";
}

TEST(CaptureOptions, RejectsBadOptionsWithOneLineNamingTheProblem) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "nothing to write"},
        {{"--fps", "30"}, "nothing to write"},
        {{"--out"}, "--out needs a value"},
        {{"--out="}, "--out needs a folder name"},
        {{"--bogus", "--out", "x"}, "unknown option '--bogus'"},
        {{"-o", "x"}, "unknown option '-o'"},
        {{"--null=1"}, "unknown option '--null=1'"},
        {{"stray", "--out", "x"}, "unexpected argument 'stray'"},
        {{"--start", "-1", "--null"}, "--start needs"},
        {{"--start", "abc", "--null"}, "--start needs"},
        {{"--start", "nan", "--null"}, "--start needs"},
        {{"--start", "inf", "--null"}, "--start needs"},
        {{"--start", "1e400", "--null"}, "--start needs"},
        {{"--start", "2s", "--null"}, "--start needs"},
        {{"--duration", "0", "--null"}, "--duration needs"},
        {{"--duration", "-2", "--null"}, "--duration needs"},
        {{"--duration", "90000", "--null"}, "--duration needs"},
        {{"--fps", "0", "--null"}, "--fps needs"},
        {{"--fps", "1001", "--null"}, "--fps needs"},
        {{"--fps", "2.5", "--null"}, "--fps needs"},
        {{"--fps", "-5", "--null"}, "--fps needs"},
        {{"--fps=", "--null"}, "--fps needs"},
        {{"--video", "a.mkv"}, "--video needs a file name ending in .mp4 or .webm"},
        {{"--video", "mp4"}, "--video needs"},
        {{"--video", "x.mp4/clip"}, "--video needs"},
        {{"--size"}, "--size needs a value"},
        {{"--size=", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "1920", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "x1080", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "1920x", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "0x0", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "0x1080", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "-1920x1080", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "1920x-1080", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "wide x high", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "1920.0x1080", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "1920x1080x2", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "1920*1080", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "1920x1080 ", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "9999999999x5624999999", "--null"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "1920x1200", "--null"}, "--size needs the picture's 16:9 shape"},
        {{"--size", "1080x1920", "--null"}, "--size needs the picture's 16:9 shape"},
        {{"--size", "854x480", "--null"}, "--size needs the picture's 16:9 shape"},
        {{"--size", "1040x585", "--video", "a.mp4"},
         "--video needs an even width and height, not --size 1040x585"},
        {{"--size", "16x9", "--video", "a.webm"}, "--video needs an even width and height"},
        {{"--part", "0/3", "--null"}, "--part needs K/N"},
        {{"--part", "4/3", "--null"}, "--part needs K/N"},
        {{"--part", "3", "--null"}, "--part needs K/N"},
        {{"--part", "1/0", "--null"}, "--part needs K/N"},
        {{"--part", "-1/3", "--null"}, "--part needs K/N"},
        {{"--part", "1/3/4", "--null"}, "--part needs K/N"},
        {{"--part", "1/100001", "--null"}, "--part needs K/N"},
        {{"--part", "1 /3", "--null"}, "--part needs K/N"},
        {{"--part", "1/3", "--at", "2", "--out", "x.png"}, "--at takes only"},
    };
    for (const auto& [args, expected] : cases) {
        CaptureOptions o;
        std::string error;
        std::string joined;
        for (const auto& a : args) {
            joined += " '" + a + "'";
        }
        EXPECT_FALSE(parseCaptureOptions(args, o, error)) << joined;
        EXPECT_NE(error.find(expected), std::string::npos) << joined << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << joined;
    }
}

TEST(CaptureOptions, FrameScheduleKeepsEveryFrameStrictlyBeforeTheEnd) {
    const struct {
        double duration;
        int fps;
        int frames;
    } cases[] = {{1.0, 60, 60},   {0.05, 60, 3}, {0.5, 3, 2},   {0.1, 10, 1}, {1.0 / 3.0, 3, 1},
                 {0.0001, 60, 1}, {0.0, 60, 0},  {-1.0, 60, 0}, {7.3, 1, 8},  {86400.0, 1000, 86400000}};
    for (const auto& c : cases) {
        EXPECT_EQ(captureFrameCount(c.duration, c.fps), c.frames) << c.duration << " s at " << c.fps;
    }
    EXPECT_DOUBLE_EQ(captureFrameTime(1.5, 0, 60), 1.5);
    EXPECT_DOUBLE_EQ(captureFrameTime(1.5, 30, 60), 2.0);
    EXPECT_DOUBLE_EQ(captureFrameTime(0.0, 7, 30), 7.0 / 30.0);
    // A start on a frame of the whole gives the very double the whole computes for that frame; a
    // start between two frames keeps its own moment.
    EXPECT_EQ(captureFrameTime(0.1, 4, 30), 7.0 / 30.0);
    EXPECT_EQ(captureFrameTime(30.0, 5, 60), 1805.0 / 60.0);
    EXPECT_EQ(captureFrameTime(0.25, 1, 30), 0.25 + 1.0 / 30.0);
}

// The frames of a part: numbers in the whole at the capture's rate (on a frame of the whole, or
// the frame before a start that lies between two), and N runs at frame boundaries that hold each
// frame once.
TEST(CaptureOptions, PartsSplitTheFramesAndNumberThemAsInTheWhole) {
    const struct {
        double start;
        int fps;
        int frames;
        int part;
        int parts;
        int begin, end, number;
    } cases[] = {
        {0.0, 60, 240, 0, 0, 0, 240, 0},          {30.0, 60, 240, 0, 0, 0, 240, 1800},
        {0.1, 30, 10, 0, 0, 0, 10, 3},            {0.7, 30, 10, 0, 0, 0, 10, 21},
        {0.25, 30, 10, 0, 0, 0, 10, 7},           {20.0 + 1.0 / 60.0, 30, 120, 0, 0, 0, 120, 600},
        {19.5, 60, 240, 1, 3, 0, 80, 1170},       {19.5, 60, 240, 3, 3, 160, 240, 1330},
        {0.0, 30, 10, 1, 3, 0, 3, 0},             {0.0, 30, 10, 2, 3, 3, 6, 3},
        {0.0, 30, 10, 3, 3, 6, 10, 6},            {1.0, 7, 2, 2, 3, 0, 1, 7},
        {1.0, 7, 2, 1, 3, 0, 0, 7},               {0.0, 1000, 86400000, 64, 64, 85050000, 86400000, 85050000},
    };
    for (const auto& c : cases) {
        const FrameRun run = planFrames(c.start, c.fps, c.frames, c.part, c.parts);
        const std::string where = std::to_string(c.part) + "/" + std::to_string(c.parts) + " of " +
                                  std::to_string(c.frames) + " from " + std::to_string(c.start);
        EXPECT_EQ(run.begin, c.begin) << where;
        EXPECT_EQ(run.end, c.end) << where;
        EXPECT_EQ(run.number, c.number) << where;
    }
    // Every frame once, in order, for counts that do and do not divide.
    for (const int frames : {1, 7, 100, 101, 239}) {
        for (const int parts : {1, 2, 3, 8, 13}) {
            int next = 0;
            for (int k = 1; k <= parts; ++k) {
                const FrameRun run = planFrames(0.0, 60, frames, k, parts);
                EXPECT_EQ(run.begin, next) << k << "/" << parts << " of " << frames;
                EXPECT_LE(run.end - run.begin, (frames + parts - 1) / parts);
                next = run.end;
            }
            EXPECT_EQ(next, frames) << parts << " parts of " << frames;
        }
    }
}

TEST(CaptureOptions, DataFilesAndOutputFolders) {
    TempDir dir;
    const std::vector<std::string> all = {"music.ogg", "post.frag", "sky.frag"};
    EXPECT_EQ(missingDataFiles(dir.path(), all), all);
    for (const std::string& name : all) {
        writeFile(dir.file(name), "x");
    }
    EXPECT_TRUE(missingDataFiles(dir.path(), all).empty());
    fs::remove(dir.file("post.frag"));
    fs::create_directory(dir.file("post.frag"));
    EXPECT_EQ(missingDataFiles(dir.path(), all), std::vector<std::string>{"post.frag"})
        << "a folder is no data file";

    std::string error;
    EXPECT_TRUE(prepareOutDir(dir.path(), error)) << "an existing folder is taken as it is";
    EXPECT_TRUE(prepareOutDir(dir.file("new"), error)) << error;
    EXPECT_TRUE(isFolder(dir.file("new")));
    EXPECT_FALSE(prepareOutDir(dir.file("a/b"), error));
    EXPECT_NE(error.find("parent folder does not exist"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir.file("a"))) << "only one level is created";
    EXPECT_FALSE(prepareOutDir(dir.file("music.ogg"), error));
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;

    EXPECT_TRUE(checkOutputFileFolder(dir.file("clip.mp4"), error)) << error;
    EXPECT_TRUE(checkOutputFileFolder("clip.mp4", error)) << "a bare name goes into the working folder";
    EXPECT_FALSE(checkOutputFileFolder(dir.file("none/clip.mp4"), error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_FALSE(checkOutputFileFolder(dir.file("new"), error));
}

// ---- Frame files, encoder process, progress ----

TEST(CaptureFrames, FlipsRowsAndWritesRgbPngs) {
    EXPECT_EQ(framePath("out", 42), "out/frame_00042.png");
    EXPECT_EQ(framePath("out", 123456), "out/frame_123456.png");

    // 2 x 3 RGBA, bottom row first as GL reads it back.
    const std::vector<uint8_t> rgba = {1,  2,  3,  99, 4,  5,  6,  99,  // bottom
                                       7,  8,  9,  99, 10, 11, 12, 99,  // middle
                                       13, 14, 15, 99, 16, 17, 18, 99}; // top
    std::vector<uint8_t> rgb;
    flipToRgb(rgba, 2, 3, rgb);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{13, 14, 15, 16, 17, 18, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));

    TempDir dir;
    std::string error;
    ASSERT_TRUE(writeFramePng(dir.file("f.png"), rgb, 2, 3, error)) << error;
    int w = 0, h = 0, comp = 0;
    unsigned char* back = stbi_load(dir.file("f.png").c_str(), &w, &h, &comp, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(comp, 3);
    EXPECT_EQ(std::vector<uint8_t>(back, back + rgb.size()), rgb);
    stbi_image_free(back);
    EXPECT_FALSE(writeFramePng(dir.file("none/f.png"), rgb, 2, 3, error));
    EXPECT_EQ(error, "cannot write " + dir.file("none/f.png") + ": No such file or directory");
}

TEST(CaptureFrames, FfmpegArgumentsKeepEveryNameAFileAndPickCodecsByExtension) {
    const auto mp4 = ffmpegArguments("-y weird:name.MP4", "-y weird:folder/video", "music.ogg", 1.5, 2.0, 30,
                                      960, 540);
    EXPECT_EQ(mp4.front(), "ffmpeg");
    EXPECT_EQ(mp4.back(), "file:-y weird:folder/video") << "neither an option nor a protocol";
    EXPECT_NE(std::find(mp4.begin(), mp4.end(), "-n"), mp4.end()) << "the output is never overwritten";
    EXPECT_EQ(std::find(mp4.begin(), mp4.end(), "-y"), mp4.end());
    EXPECT_TRUE(has(mp4, "-i", "pipe:0"));
    EXPECT_TRUE(has(mp4, "-pixel_format", "rgb24"));
    EXPECT_TRUE(has(mp4, "-video_size", "960x540"));
    EXPECT_TRUE(has(mp4, "-framerate", "30"));
    EXPECT_TRUE(has(mp4, "-ss", "1.500000"));
    EXPECT_TRUE(has(mp4, "-t", "2.000000"));
    EXPECT_NE(std::find(mp4.begin(), mp4.end(), "file:music.ogg"), mp4.end());
    EXPECT_TRUE(has(mp4, "-c:v", "libx264"));
    EXPECT_TRUE(has(mp4, "-pix_fmt", "yuv420p"));
    EXPECT_TRUE(has(mp4, "-c:a", "aac"));
    EXPECT_TRUE(has(mp4, "-f", "mp4"));

    const auto webm = ffmpegArguments("clip.webm", "f/video", "music.ogg", 0.0, 1.0, 60, 960, 540);
    EXPECT_TRUE(has(webm, "-c:v", "libvpx-vp9"));
    EXPECT_TRUE(has(webm, "-c:a", "libopus"));
    EXPECT_TRUE(has(webm, "-f", "webm")) << "the container of the final name, not of the temporary one";
    EXPECT_EQ(webm.back(), "file:f/video");
}

TEST(CaptureFrames, EncoderProcessGetsEveryByteAndItsFailuresAreReported) {
    TempDir dir;
    std::string error;
    std::vector<uint8_t> bytes(3 * 1000 * 1000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    {
        VideoEncoder copy;
        ASSERT_TRUE(copy.start({"dd", "of=" + dir.file("copy"), "status=none"}, error)) << error;
        ASSERT_TRUE(copy.write(bytes.data(), bytes.size(), error)) << error;
        ASSERT_TRUE(copy.finish(error)) << error;
        EXPECT_EQ(readFile(dir.file("copy")), std::string(bytes.begin(), bytes.end()));
    }
    {
        VideoEncoder missing;
        EXPECT_FALSE(missing.start({"velkra-no-such-encoder"}, error));
        EXPECT_EQ(error, "cannot run velkra-no-such-encoder: No such file or directory");
    }
    {
        VideoEncoder quitter; // exits at once: the writer sees a closed pipe, not a signal
        ASSERT_TRUE(quitter.start({"true"}, error)) << error;
        EXPECT_FALSE(quitter.write(bytes.data(), bytes.size(), error));
        EXPECT_EQ(error, "true stopped reading frames");
    }
    {
        VideoEncoder failing;
        ASSERT_TRUE(failing.start({"sh", "-c", "cat >/dev/null; exit 3"}, error)) << error;
        ASSERT_TRUE(failing.write(bytes.data(), 1000, error)) << error;
        EXPECT_FALSE(failing.finish(error));
        EXPECT_EQ(error, "sh failed (exit status 3)");
    }
    EXPECT_TRUE(programAvailable("sh"));
    EXPECT_FALSE(programAvailable("velkra-no-such-encoder"));
}

TEST(CaptureFrames, ProgressBarAndSummary) {
    const std::string line = formatProgress(15, 60, 30.0, 20);
    for (const char* part : {"[#####---------------]", " 15/60 frames", " 30.0 fps", " 0:02 left"}) {
        EXPECT_NE(line.find(part), std::string::npos) << line << " lacks " << part;
    }
    EXPECT_NE(formatProgress(0, 60, 0.0, 20).find("--:-- left"), std::string::npos);
    EXPECT_EQ(formatSummary(600, 12.5), "600 frames in 12.50 s (48.0 fps)");

    std::FILE* quiet = std::tmpfile();
    std::FILE* shown = std::tmpfile();
    ProgressMeter off(3, false, quiet);
    ProgressMeter on(3, true, shown);
    for (int i = 0; i < 3; ++i) {
        off.frameDone();
        on.frameDone();
    }
    off.finish();
    on.finish();
    EXPECT_EQ(std::ftell(quiet), 0L) << "no bar where it is not wanted";
    std::string text(static_cast<size_t>(std::ftell(shown)), '\0');
    std::rewind(shown);
    ASSERT_EQ(std::fread(text.data(), 1, text.size(), shown), text.size());
    EXPECT_NE(text.find("3/3 frames"), std::string::npos) << "the last frame is always drawn";
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K") << "the bar is wiped at the end";
    std::fclose(quiet);
    std::fclose(shown);
}

// ---- The program ----

namespace {

// A data folder with the fixture's 3 s music and the stand-in scene shaders; the post effect
// shows the noise in the lower left 64 x 64 pixels and the scene elsewhere. The scene track
// switches from the sky (red) to the tunnel (green) at row 30 (1.29 s).
class CaptureProgram : public ::testing::Test {
  protected:
    CaptureProgram() {
        writeSceneShaders(folder.path(), NOISE_CORNER_POST);
        folder.writeTrack("scene", {{0, 0.0f, 0}, {30, 1.0f, 0}});
    }

    ProcessResult capture(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {}) {
        std::vector<std::string> argv = {buildPath("velkra-capture")};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(argv, folder.path(), env, 300.0);
    }

    DemoFolder folder;
};

struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> rgb;
};

Picture loadPng(const std::string& path) {
    Picture p;
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &p.channels, 3);
    if (data) {
        p.rgb.assign(data, data + static_cast<size_t>(p.width) * p.height * 3);
        stbi_image_free(data);
    }
    return p;
}

// Texel order of the noise texture: row 0 is GL's bottom row, which is the file's last row.
std::vector<uint8_t> noiseCornerOf(const Picture& p) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 64; ++y) {
        const uint8_t* row = &p.rgb[static_cast<size_t>(p.height - 1 - y) * p.width * 3];
        rgb.insert(rgb.end(), row, row + 64 * 3);
    }
    return rgb;
}

std::vector<uint8_t> pixelAt(const Picture& p, int x, int y) {
    const uint8_t* px = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
    return {px[0], px[1], px[2]};
}

// Blocks 1, 2, 3, ... of the noise generator from its start state 20.
std::vector<std::vector<uint8_t>> noiseBlocks(int count) {
    std::vector<std::vector<uint8_t>> blocks;
    uint32_t state = 20;
    for (int b = 0; b < count; ++b) {
        blocks.push_back(referenceNoiseBlock(state));
    }
    return blocks;
}

std::vector<std::string> listFolder(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string streamsOf(const std::string& video) {
    return runProcess({"ffprobe", "-v", "error", "-show_entries",
                       "stream=codec_type,codec_name,width,height,pix_fmt:format=duration", "-of", "compact",
                       video})
        .out;
}

double durationOf(const std::string& probe) {
    const size_t at = probe.find("duration=");
    return at == std::string::npos ? -1.0 : std::stod(probe.substr(at + 9));
}

// The file the encoder writes in the private folder a capture makes beside its video, while there
// is one; else "".
std::string videoBeingEncoded(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".velkra-capture.", 0) == 0 && fs::exists(entry.path() / "video")) {
            return (entry.path() / "video").string();
        }
    }
    return "";
}

bool hasBytes(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// True once the process is gone: reaped, or a zombie whose parent has yet to reap it.
bool processGone(pid_t pid) {
    if (kill(pid, 0) != 0) {
        return true;
    }
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

// The processes whose parent is pid (an encoder the capture started).
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = readFile(entry.path().string() + "/stat");
        const size_t paren = stat.rfind(')');
        // "pid (comm) state ppid ..."
        if (paren != std::string::npos && paren + 4 < stat.size() &&
            std::atoi(stat.c_str() + paren + 4) == static_cast<int>(pid)) {
            children.push_back(std::stoi(name));
        }
    }
    return children;
}

// True while the thread (a process's main thread, by the process's id) waits in a futex, as a
// condition variable's wait does.
bool inFutexWait(pid_t thread) {
    const std::string call = readFile("/proc/" + std::to_string(thread) + "/task/" + std::to_string(thread) + "/syscall");
    return !call.empty() && std::atol(call.c_str()) == SYS_futex;
}

// A process id that no process has: a child that has ended and been reaped.
pid_t deadProcessId() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

std::string signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
    default:
        return "SIGKILL";
    }
}

} // namespace

// Frame k of a capture from start S at N fps is frame S * N + k of a capture of the whole music:
// its file is named so, its noise is block S * N + k + 2 of the generator (the composition makes
// block 1 as it is built), and the later capture gives the whole's frames byte for byte.
TEST_F(CaptureProgram, FramesAreReproducibleAndNumberedAndNoisedAsInTheWholeCapture) {
    const auto blocks = noiseBlocks(95);
    const std::vector<uint8_t> red = {255, 0, 0}, green = {0, 255, 0};
    struct Run {
        std::string dir;
        const char* start;
        const char* duration;
        int first;
        int count;
        std::vector<uint8_t> scene;
    };
    const std::vector<Run> runs = {{"a", "0", "0.05", 0, 3, red},
                                   {"b", "0", "0.05", 0, 3, red},
                                   {"late", "1.5", "0.05", 90, 3, green},
                                   {"whole", "0", "1.55", 0, 93, {}}};
    for (const Run& run : runs) {
        ProcessResult r = capture({"--out", run.dir, "--start", run.start, "--duration", run.duration, "--fps", "60"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(withoutWarnings(r.err), "") << "no bar when standard error is not a terminal";
        EXPECT_EQ(r.out.rfind("velkra-capture: " + std::to_string(run.count) + " frames in ", 0), 0u) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        const std::string dir = folder.path() + "/" + run.dir;
        const std::vector<std::string> names = listFolder(dir);
        ASSERT_EQ(names.size(), static_cast<size_t>(run.count)) << run.dir;
        EXPECT_EQ(names.front(), fs::path(framePath(dir, run.first)).filename()) << run.dir;
        if (run.scene.empty()) {
            continue;
        }
        for (int k = 0; k < run.count; ++k) {
            SCOPED_TRACE(run.dir + " frame " + std::to_string(k));
            const Picture p = loadPng(framePath(dir, run.first + k));
            ASSERT_EQ(p.width, 960);
            ASSERT_EQ(p.height, 540);
            EXPECT_EQ(p.channels, 3) << "RGB, no alpha";
            EXPECT_EQ(noiseCornerOf(p), blocks[run.first + k + 1]) << "block of the whole's frame + 2, counted from 1";
            EXPECT_EQ(pixelAt(p, 480, 270), run.scene);
            EXPECT_EQ(pixelAt(p, 0, 0), run.scene) << "the first row is the top of the picture";
        }
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(readFile(framePath(folder.path() + "/a", k)), readFile(framePath(folder.path() + "/b", k)))
            << "frame " << k << " differs between two runs";
        EXPECT_EQ(readFile(framePath(folder.path() + "/late", 90 + k)),
                  readFile(framePath(folder.path() + "/whole", 90 + k)))
            << "frame " << 90 + k << " of the capture from 1.5 s differs from the whole's";
    }
    ProcessResult at = capture({"--at", "1.5", "--out", "at.png"});
    ASSERT_EQ(at.exitCode, 0) << at.out << at.err;
    EXPECT_EQ(readFile(folder.path() + "/at.png"), readFile(framePath(folder.path() + "/whole", 90)))
        << "--at 1.5 is frame 90 of the whole";
}

// 7 frames per second divides neither a second nor a row (23.2 rows per second) evenly. Frame k
// shows the music at k / 7 s: rows 0, 3.31, 6.63, 9.94 and 13.26, each within 2.5 ms to 10 ms of a
// scene switch of the track below, and noise block k + 2.
TEST_F(CaptureProgram, AnUnevenRateKeepsEachFramesMusicTimeAndNoiseBlock) {
    folder.writeTrack("scene", {{0, 0.0f, 0}, {4, 1.0f, 0}, {7, 0.0f, 0}, {10, 1.0f, 0}});
    const auto blocks = noiseBlocks(6);
    const std::vector<uint8_t> red = {255, 0, 0}, green = {0, 255, 0};
    const std::vector<std::vector<uint8_t>> scenes = {red, red, green, red, green};
    ProcessResult r = capture({"--out", "uneven", "--duration", "0.6", "--fps", "7"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("velkra-capture: 5 frames in ", 0), 0u) << r.out;
    const std::string dir = folder.path() + "/uneven";
    ASSERT_EQ(listFolder(dir).size(), scenes.size());
    for (int k = 0; k < static_cast<int>(scenes.size()); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const Picture p = loadPng(framePath(dir, k));
        ASSERT_EQ(p.width, 960);
        EXPECT_EQ(pixelAt(p, 480, 270), scenes[k]) << "the scene of another music time";
        EXPECT_EQ(noiseCornerOf(p), blocks[k + 1]) << "block k + 2, counted from 1";
    }
}

TEST_F(CaptureProgram, BadOptionsAndMissingFilesEndWithOneLineAndStatus2) {
    writeFile(folder.path() + "/plain", "not a folder");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "nothing to write"},
        {{"--fps", "abc", "--null"}, "--fps needs"},
        {{"--bogus", "--null"}, "unknown option '--bogus'"},
        {{"--out", "no/such/folder"}, "parent folder does not exist"},
        {{"--out", "plain"}, "is not a folder"},
        {{"--video", "no/clip.mp4"}, "does not exist"},
        {{"--video", "clip.avi"}, "--video needs"},
        {{"--start", "3.5", "--null"}, "--start 3.5 is not before the end of the music (3 s)"},
        {{"--at", "3.5", "--out", "late.png"}, "--at 3.5 is not before the end of the music (3 s)"},
        {{"--size", "1920x1200", "--null"}, "--size needs the picture's 16:9 shape"},
        {{"--size", "1040x585", "--video", "clip.mp4"}, "--video needs an even width and height"},
        // 16:9 and within the option's digits, but beyond what any GL renders to.
        {{"--size", "999999984x562499991", "--null"}, "is larger than this renderer can draw (at most "},
    };
    for (const auto& [args, expected] : cases) {
        ProcessResult r = capture(args);
        const std::string what = args.empty() ? "no arguments" : args.front() + " " + args.back();
        EXPECT_EQ(r.exitCode, 2) << what << ": " << r.out << r.err;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err.rfind("velkra-capture: ", 0), 0u) << what << ": " << r.err;
        EXPECT_NE(r.err.find(expected), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(folder.path() + "/no")) << "nothing is created for a path that cannot be";

    fs::remove(folder.path() + "/tunnel2.frag");
    ProcessResult missing = capture({"--null"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err,
              "velkra-capture: missing data file tunnel2.frag (start velkra-capture in the demo's "
              "data folder)\n");

    ProcessResult help = capture({"--help", "--bogus"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, CAPTURE_USAGE);
}

TEST_F(CaptureProgram, TheDemosOwnFatalErrorsKeepTheirMessageAndStatus1) {
    writeFile(folder.path() + "/sky.frag", "this is not GLSL");
    ProcessResult shader = capture({"--out", "frames"});
    EXPECT_EQ(shader.exitCode, 1) << shader.out << shader.err;
    EXPECT_EQ(shader.out.rfind("Error compiling shader:\n", 0), 0u) << shader.out;
    EXPECT_TRUE(listFolder(folder.path() + "/frames").empty());

    writeFile(folder.path() + "/music.ogg", "not Ogg Vorbis");
    ProcessResult music = capture({"--null"});
    EXPECT_EQ(music.exitCode, 1) << music.out << music.err;
    EXPECT_EQ(music.out, "Failed to load music music.ogg\n");
}

TEST_F(CaptureProgram, VideosHoldTheRequestedSpanWithSound) {
    // A name that would read as an option, and one with a protocol-like colon.
    ProcessResult mp4 =
        capture({"--video", "-clip:1.mp4", "--start", "0.5", "--duration", "1", "--fps", "30"});
    ASSERT_EQ(mp4.exitCode, 0) << mp4.out << mp4.err;
    const std::string probe = streamsOf(folder.path() + "/-clip:1.mp4");
    EXPECT_NE(probe.find("codec_name=h264|codec_type=video|width=960|height=540|pix_fmt=yuv420p"),
              std::string::npos)
        << probe;
    EXPECT_NE(probe.find("codec_name=aac|codec_type=audio"), std::string::npos) << probe;
    EXPECT_NEAR(durationOf(probe), 1.0, 0.1) << probe;

    // The music ends at 3 s: without --duration the capture runs to there from --start.
    ProcessResult webm = capture({"--video", "clip.webm", "--start", "2.6", "--fps", "10"});
    ASSERT_EQ(webm.exitCode, 0) << webm.out << webm.err;
    EXPECT_EQ(webm.out.rfind("velkra-capture: 4 frames in ", 0), 0u) << webm.out;
    const std::string probeWebm = streamsOf(folder.path() + "/clip.webm");
    EXPECT_NE(probeWebm.find("codec_name=vp9|codec_type=video|width=960|height=540"), std::string::npos)
        << probeWebm;
    EXPECT_NE(probeWebm.find("codec_name=opus|codec_type=audio"), std::string::npos) << probeWebm;
    EXPECT_NEAR(durationOf(probeWebm), 0.4, 0.1) << probeWebm;
}

TEST_F(CaptureProgram, MissingOrFailingFfmpegEndsWithAMessageAndNonZeroStatus) {
    TempDir bin;
    ProcessResult none = capture({"--video", "clip.mp4", "--duration", "0.1"}, {{"PATH", bin.path()}});
    EXPECT_EQ(none.exitCode, 1) << none.out << none.err;
    EXPECT_NE(none.err.find("ffmpeg is needed for --video but was not found"), std::string::npos) << none.err;

    writeFile(bin.file("ffmpeg"), "#!/bin/sh\necho 'ffmpeg: broken on purpose' >&2\nexit 3\n");
    chmod(bin.file("ffmpeg").c_str(), 0755);
    ProcessResult broken = capture({"--video", "clip.mp4", "--duration", "0.5"}, {{"PATH", bin.path()}});
    EXPECT_EQ(broken.exitCode, 1) << broken.out << broken.err;
    EXPECT_NE(broken.err.find("ffmpeg: broken on purpose"), std::string::npos)
        << "ffmpeg's own words pass through";
    EXPECT_NE(broken.err.find("velkra-capture: ffmpeg"), std::string::npos) << broken.err;
    EXPECT_EQ(broken.out, "") << "no summary for a failed capture";
}

// Ctrl-C in a terminal reaches the whole process group (ffmpeg too); kill and service managers
// often signal the capture alone. Either way it ends with the shell's status for the signal, its
// encoder ended and reaped, no video under its name nor a temporary file, an older video of the
// name untouched, and only whole frames. A signal during the start-up, before anything is written,
// may also end it the ordinary way, but must not be lost.
TEST_F(CaptureProgram, ASignalEndsTheCaptureLeavingNoVideoAndOnlyWholeFrames) {
    struct Row {
        int signal;
        bool group;
        bool video; // else PNG frames
        bool older; // a video of that name exists before
        bool early; // sent during the start-up, not once frames flow
    };
    const Row rows[] = {
        {SIGINT, false, true, false, false}, {SIGINT, true, true, false, false},
        {SIGTERM, false, true, true, false}, {SIGTERM, true, true, false, false},
        {SIGINT, true, false, false, false}, {SIGTERM, false, false, false, false},
        {SIGINT, false, true, true, true},
        // A closed terminal and Ctrl-\ end it as SIGTERM does.
        {SIGHUP, false, true, true, false},  {SIGHUP, true, false, false, false},
        {SIGQUIT, true, true, false, false},
    };
    TempDir logs;
    for (const Row& row : rows) {
        const std::string name = signalName(row.signal);
        const std::string what = name + " to the " + (row.group ? "group" : "capture alone") +
                                 (row.video ? ", video" : ", frames") + (row.older ? ", over an older video" : "") +
                                 (row.early ? ", during the start-up" : "");
        SCOPED_TRACE(what);
        const std::string video = folder.path() + "/clip.mp4";
        const std::string frames = folder.path() + "/frames";
        fs::remove(video);
        fs::remove_all(frames);
        if (row.older) {
            writeFile(video, "an older video");
        }
        const std::vector<std::string> before = listFolder(folder.path());
        // 3000 frames of the 3-second music: far more than are made before the signal lands.
        std::vector<std::string> argv = {buildPath("velkra-capture"), "--fps", "1000"};
        argv.insert(argv.end(), {row.video ? "--video" : "--out", row.video ? "clip.mp4" : "frames"});
        const pid_t pid = startInOwnGroup(argv, folder.path(), logs.file("err"));
        ASSERT_GT(pid, 0);
        // Signalled once frames flow: ffmpeg has written its header, or the first frames exist. Early,
        // once the display is up (the GL driver loaded), while the shaders are built.
        const bool ready = waitFor(
            [&] {
                if (row.early) {
                    return readFile("/proc/" + std::to_string(pid) + "/maps").find("libEGL_mesa") != std::string::npos;
                }
                return hasBytes(row.video ? videoBeingEncoded(folder.path()) : framePath(frames, 1));
            },
            120.0);
        EXPECT_TRUE(ready) << readFile(logs.file("err"));
        const std::vector<pid_t> encoders = childrenOf(pid);
        EXPECT_EQ(encoders.size(), row.video && !row.early ? 1u : 0u) << "the encoder, and nothing else";
        kill(row.group ? -pid : pid, row.signal);
        const int status = waitForExit(pid, 120.0);
        const std::string err = withoutWarnings(readFile(logs.file("err")));
        if (row.early && WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), row.signal);
            EXPECT_EQ(err, "");
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << "status " << status << ": " << err;
            EXPECT_EQ(WEXITSTATUS(status), 128 + row.signal);
            EXPECT_EQ(err, "velkra-capture: interrupted by " + name + (row.video ? "; no video written\n" : "\n"));
        }
        for (const pid_t encoder : encoders) {
            if (!processGone(encoder)) {
                ADD_FAILURE() << "the encoder outlived its capture";
                kill(encoder, SIGKILL);
            }
        }
        if (row.video) {
            EXPECT_EQ(listFolder(folder.path()), before) << "no video, no temporary file";
            if (row.older) {
                EXPECT_EQ(readFile(video).substr(0, 20), "an older video");
            }
        } else {
            const std::vector<std::string> names = listFolder(frames);
            ASSERT_GE(names.size(), 2u);
            for (size_t k = 0; k < names.size(); ++k) {
                EXPECT_EQ(names[k], fs::path(framePath(frames, static_cast<int>(k))).filename().string());
                const Picture p = loadPng(frames + "/" + names[k]);
                EXPECT_EQ(p.width, 960) << names[k] << " is not a whole picture";
                EXPECT_EQ(p.rgb.size(), 960u * 540u * 3u) << names[k];
            }
        }
    }
}

// The video is encoded in a folder made new for the run beside it, never under a name anyone could
// have planted (a link or a FIFO at NAME.part once sent the video through the link, or left ffmpeg
// blocked in its open for ever), whatever the length of the name. A link at the name itself stays
// and the file it leads to gets the video, as with every other file the programs write. The folder
// of a capture that was killed outright goes when the next one starts; those of running captures,
// and anything not named as a capture's, stay.
TEST_F(CaptureProgram, TheVideoIsEncodedUnderANameOfItsOwnWhateverIsPlantedBesideIt) {
    const std::string dead = ".velkra-capture." + std::to_string(deadProcessId()) + ".AbC123";
    const std::string running = ".velkra-capture." + std::to_string(getpid()) + ".dEf456";
    const std::string longName = std::string(251, 'v') + ".mp4";
    struct Row {
        const char* what;
        std::string video; // the --video name, in the row's own folder
        std::function<void(const std::string& dir)> plant;
        std::string written;             // the file that must then hold the video
        std::vector<std::string> added;  // entries the capture adds to the folder
        std::vector<std::string> gone;   // entries it removes
        std::function<void(const std::string& dir)> check; // what planted must still be
    };
    const Row rows[] = {
        {"a link at NAME.part to another file", "clip.mp4",
         [](const std::string& d) {
             writeFile(d + "/victim.txt", "victim");
             ASSERT_EQ(symlink("victim.txt", (d + "/clip.mp4.part").c_str()), 0);
         },
         "clip.mp4", {"clip.mp4"}, {},
         [](const std::string& d) {
             EXPECT_EQ(readFile(d + "/victim.txt"), "victim");
             EXPECT_EQ(fs::read_symlink(d + "/clip.mp4.part"), "victim.txt");
             EXPECT_FALSE(fs::is_symlink(d + "/clip.mp4"));
         }},
        {"a FIFO at NAME.part", "clip.mp4",
         [](const std::string& d) { ASSERT_EQ(mkfifo((d + "/clip.mp4.part").c_str(), 0644), 0); },
         "clip.mp4", {"clip.mp4"}, {},
         [](const std::string& d) { EXPECT_TRUE(fs::is_fifo(d + "/clip.mp4.part")); }},
        {"a name of 255 bytes", longName, [](const std::string&) {}, longName, {longName}, {},
         [](const std::string&) {}},
        {"a link at NAME to a file in another folder", "clip.mp4",
         [](const std::string& d) {
             fs::create_directory(d + "/keep");
             writeFile(d + "/keep/real.mp4", "an older video");
             ASSERT_EQ(symlink("keep/real.mp4", (d + "/clip.mp4").c_str()), 0);
         },
         "keep/real.mp4", {}, {},
         [](const std::string& d) { EXPECT_EQ(fs::read_symlink(d + "/clip.mp4"), "keep/real.mp4"); }},
        {"folders of a killed and of a running capture", "clip.mp4",
         [&](const std::string& d) {
             for (const std::string& f : {dead, running, std::string(".velkra-capture.notmine")}) {
                 fs::create_directory(d + "/" + f);
                 writeFile(d + "/" + f + "/video", "half a video");
             }
         },
         "clip.mp4", {"clip.mp4"}, {dead},
         [&](const std::string& d) {
             EXPECT_EQ(readFile(d + "/" + running + "/video"), "half a video");
             EXPECT_EQ(readFile(d + "/.velkra-capture.notmine/video"), "half a video");
         }},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string dir = folder.path() + "/row" + std::to_string(n++);
        fs::create_directory(dir);
        row.plant(dir);
        std::vector<std::string> expected = listFolder(dir);
        for (const std::string& name : row.gone) {
            expected.erase(std::remove(expected.begin(), expected.end(), name), expected.end());
        }
        expected.insert(expected.end(), row.added.begin(), row.added.end());
        std::sort(expected.begin(), expected.end());

        const ProcessResult r = runProcess({buildPath("velkra-capture"), "--video", dir + "/" + row.video,
                                            "--duration", "0.2", "--fps", "10"},
                                           folder.path(), {}, 120.0);
        ASSERT_FALSE(r.timedOut) << "the capture hangs";
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(streamsOf(dir + "/" + row.written).find("codec_type=video"), std::string::npos);
        EXPECT_EQ(listFolder(dir), expected);
        row.check(dir);
    }
}

// Each run encodes under a name of its own: two captures to one name at once both end with a whole
// video there, and neither leaves anything else.
TEST_F(CaptureProgram, TwoCapturesToOneNameAtOnceEachFinishAWholeVideo) {
    TempDir logs;
    const std::vector<std::string> before = listFolder(folder.path());
    const std::vector<std::string> argv = {buildPath("velkra-capture"), "--video", "clip.mp4", "--duration",
                                           "1", "--fps", "30"};
    const pid_t first = startInOwnGroup(argv, folder.path(), logs.file("first"));
    const pid_t second = startInOwnGroup(argv, folder.path(), logs.file("second"));
    const int firstStatus = waitForExit(first, 120.0);
    EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << readFile(logs.file("first"));
    EXPECT_NE(streamsOf(folder.path() + "/clip.mp4").find("codec_type=video"), std::string::npos)
        << "the first to finish";
    const int secondStatus = waitForExit(second, 120.0);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << readFile(logs.file("second"));
    const std::string probe = streamsOf(folder.path() + "/clip.mp4");
    EXPECT_NE(probe.find("codec_type=video"), std::string::npos) << probe;
    EXPECT_NEAR(durationOf(probe), 1.0, 0.1) << probe;
    std::vector<std::string> expected = before;
    expected.push_back("clip.mp4");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listFolder(folder.path()), expected);
}

// The encoder never outlives its capture: not when a signal ends a capture whose encoder stopped
// reading (its pipe full, the writer blocked, the main thread waiting for a buffer) or ignores the
// end of its input, each ignoring SIGTERM as well; not when the capture is killed outright, which
// leaves the kernel to end the encoder. A stand-in ffmpeg writes its process id where the test
// finds it. After kill -9 the next capture to that name starts at once and writes a whole video.
TEST_F(CaptureProgram, NoEncoderOutlivesItsCaptureHoweverTheCaptureEnds) {
    enum Encoder { READS_NOTHING, IGNORES_ITS_END, FFMPEG };
    struct Row {
        Encoder encoder;
        int signal;
    };
    const Row rows[] = {
        {READS_NOTHING, SIGINT},   {READS_NOTHING, SIGTERM}, {READS_NOTHING, SIGHUP}, {READS_NOTHING, SIGKILL},
        {IGNORES_ITS_END, SIGTERM}, {IGNORES_ITS_END, SIGQUIT}, {IGNORES_ITS_END, SIGKILL},
        {FFMPEG, SIGKILL},
    };
    TempDir bin;
    const std::string stub = "#!/bin/sh\ntrap '' INT TERM HUP QUIT\necho $$ >\"$STUB_PID\"\n";
    for (const auto& [kind, body] : {std::pair<std::string, std::string>{"reads-nothing", "exec /bin/sleep 1000\n"},
                                     {"ignores-its-end", "/bin/cat >\"$STUB_PID.got\"\nexec /bin/sleep 1000\n"}}) {
        fs::create_directories(bin.file(kind));
        writeFile(bin.file(kind + "/ffmpeg"), stub + body);
        ASSERT_EQ(chmod(bin.file(kind + "/ffmpeg").c_str(), 0755), 0);
    }
    for (const Row& row : rows) {
        const char* names[] = {"an encoder that reads nothing", "an encoder that ignores the end of its input",
                               "ffmpeg"};
        SCOPED_TRACE(std::string(names[row.encoder]) + ", " + signalName(row.signal));
        const std::string pidFile = bin.file("pid");
        fs::remove(pidFile);
        fs::remove(pidFile + ".got");
        const std::vector<std::string> before = listFolder(folder.path());
        std::map<std::string, std::string> env = {{"STUB_PID", pidFile}};
        // ffmpeg holds the first frames back: 3000 frames, far more than are made before the kill.
        std::vector<std::string> argv = {buildPath("velkra-capture"), "--video", "clip.mp4", "--fps",
                                         row.encoder == FFMPEG ? "1000" : "10"};
        if (row.encoder != FFMPEG) {
            env["PATH"] = bin.file(row.encoder == READS_NOTHING ? "reads-nothing" : "ignores-its-end");
        }
        if (row.encoder == IGNORES_ITS_END) {
            // Two small frames, all taken before the capture waits for the encoder to end.
            argv.insert(argv.end(), {"--size", "32x18", "--duration", "0.2"});
        }
        const pid_t pid = startInOwnGroup(argv, folder.path(), bin.file("err"), env);
        ASSERT_GT(pid, 0);
        pid_t encoder = 0;
        auto since = std::chrono::steady_clock::now();
        const bool ready = waitFor(
            [&] {
                if (row.encoder == FFMPEG) {
                    const std::vector<pid_t> found = childrenOf(pid);
                    encoder = found.empty() ? 0 : found.front();
                    return encoder > 0 && hasBytes(videoBeingEncoded(folder.path()));
                }
                const std::string text = readFile(pidFile);
                encoder = text.empty() ? 0 : std::stoi(text);
                if (encoder <= 0) {
                    return false;
                }
                if (row.encoder == IGNORES_ITS_END) {
                    // Every frame taken and the end of the input seen (cat done, sleep in its place):
                    // the capture waits for the encoder to end.
                    return readFile(pidFile + ".got").size() == 2u * 32 * 18 * 3 &&
                           readFile("/proc/" + std::to_string(encoder) + "/comm") == "sleep\n";
                }
                // The pipe to the encoder is full: the writer thread is blocked on it.
                const int pipe = open(("/proc/" + std::to_string(encoder) + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK);
                int queued = 0;
                const bool full = pipe >= 0 && ioctl(pipe, FIONREAD, &queued) == 0 && queued > 0 &&
                                  queued == fcntl(pipe, F_GETPIPE_SZ);
                if (pipe >= 0) {
                    close(pipe);
                }
                // And the main thread waits for a buffer the writer never frees: in a futex wait
                // for longer than a frame takes to render.
                if (!full || !inFutexWait(pid)) {
                    since = std::chrono::steady_clock::now();
                    return false;
                }
                return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(500);
            },
            120.0);
        ASSERT_TRUE(ready) << readFile(bin.file("err"));
        kill(pid, row.signal);
        // Ten times what ending takes.
        const int status = waitForExit(pid, 20.0);
        const bool encoderGone = waitFor([&] { return processGone(encoder); }, 20.0);
        if (!encoderGone) {
            kill(encoder, SIGKILL);
        }
        EXPECT_TRUE(encoderGone) << "the encoder outlived its capture";
        const std::string err = withoutWarnings(readFile(bin.file("err")));
        ASSERT_NE(status, -1) << "the capture did not end: " << err;
        if (row.signal == SIGKILL) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + row.signal) << status << ": " << err;
            EXPECT_EQ(err, "velkra-capture: interrupted by " + signalName(row.signal) + "; no video written\n");
            EXPECT_EQ(listFolder(folder.path()), before) << "no video, no temporary file";
        }
        if (row.encoder == FFMPEG) {
            // At once, to the same name: its own temporary file, and the killed one's goes.
            const ProcessResult next = capture({"--video", "clip.mp4", "--duration", "1", "--fps", "30"});
            EXPECT_EQ(next.exitCode, 0) << next.err;
            EXPECT_EQ(next.out.rfind("velkra-capture: 30 frames in ", 0), 0u) << next.out;
            EXPECT_NE(streamsOf(folder.path() + "/clip.mp4").find("codec_type=video"), std::string::npos);
            std::vector<std::string> expected = before;
            expected.push_back("clip.mp4");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(listFolder(folder.path()), expected);
        } else if (row.signal == SIGKILL) {
            // A capture killed outright leaves its hidden folder alone (the next capture removes
            // it, as the row with ffmpeg shows), and nothing else.
            std::vector<std::string> left;
            for (const std::string& name : listFolder(folder.path())) {
                if (name.rfind(".velkra-capture.", 0) == 0) {
                    fs::remove_all(folder.path() + "/" + name);
                } else {
                    left.push_back(name);
                }
            }
            EXPECT_EQ(left, before);
        }
    }
}

TEST_F(CaptureProgram, ShowsAProgressBarOnATerminal) {
    // script gives the program a pseudo-terminal; its output lands in the typescript file.
    const std::string log = folder.path() + "/typescript";
    ProcessResult r = runProcess(
        {"script", "-q", "-e", "-c", buildPath("velkra-capture") + " --null --duration 0.5 --fps 20", log},
        folder.path(), {}, 300.0);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string text = readFile(log);
    EXPECT_NE(text.find("10/10 frames"), std::string::npos) << text;
    EXPECT_NE(text.find(" fps "), std::string::npos) << text;
    EXPECT_NE(text.find(" left"), std::string::npos) << text;
    EXPECT_NE(text.find("velkra-capture: 10 frames in "), std::string::npos) << text;
}
