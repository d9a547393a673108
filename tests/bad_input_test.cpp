// Damaged inputs fed to the real programs, one table row per damaged file: each row copies the
// demo's data folder, damages one file in the copy (some rows add a probe file that makes the damage
// visible) and runs velkra (on an Xvfb server of its own, SDL's dummy audio), velkra-capture and
// velkra-tracks in that folder. Every run is checked for its exact message, its exit status, no
// crash signal and no hang; every row checks that no file of the folder changed, except the ones the
// row writes on purpose. Rows on a read-only or full file system mount a small tmpfs in a mount
// namespace of this process; they skip where mounting is not allowed.
#include "demo_fixture.h"
#include "ogg_pages.h"
#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stb_image.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Expectations on the programs' output.

struct Text {
    std::string what; // shown when the output does not fit
    std::function<bool(const std::string&)> fits;
};

Text exactly(const std::string& text) {
    return {"exactly \"" + text + "\"", [text](const std::string& s) { return s == text; }};
}

Text nothing() {
    return exactly("");
}

// The start is given; the rest must contain a word (a compile log names its errors).
Text startsThenContains(const std::string& start, const std::string& word) {
    return {"\"" + start + "\" followed by text containing \"" + word + "\"",
            [start, word](const std::string& s) {
                return s.compare(0, start.size(), start) == 0 &&
                       s.find(word, start.size()) != std::string::npos;
            }};
}

// The summary line of a finished one-frame capture; its times vary.
Text oneFrameSummary() {
    return {"\"velkra-capture: 1 frames in S s (F fps)\\n\"", [](const std::string& s) {
                double seconds = 0.0, fps = 0.0;
                int used = 0;
                return std::sscanf(s.c_str(), "velkra-capture: 1 frames in %lf s (%lf fps)\n%n", &seconds,
                                   &fps, &used) == 2 &&
                       static_cast<size_t>(used) == s.size();
            }};
}

// Output as readable text: control bytes and bytes above 0x7E as \xHH, at most 600 characters.
std::string shown(const std::string& s) {
    std::string out;
    for (unsigned char c : s.substr(0, 600)) {
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return s.size() > 600 ? out + "... (" + std::to_string(s.size()) + " bytes)" : out;
}

const std::string BANNER = "velkra\nPlatform: Linux (X11)\n";

// ---------------------------------------------------------------------------------------------
// The rows.

enum class Program { Velkra, Capture, TracksCheck, TracksBuild };

const char* programName(Program p) {
    switch (p) {
    case Program::Velkra:
        return "velkra";
    case Program::Capture:
        return "velkra-capture";
    case Program::TracksCheck:
        return "velkra-tracks check";
    case Program::TracksBuild:
        return "velkra-tracks build";
    }
    return "?";
}

// What the captured frame must show; only for capture runs that write frames.
enum class Frame {
    Any,
    Black,     // every pixel 0: no scene was drawn (rows with the pass-through post effect)
    NotBlack,  // something was drawn
    AsMissing, // byte for byte the frame of the same folder without the row's damaged file
    NotAsMissing, // another frame than that one: the file is read (the control of the AsMissing rows)
};

struct Step {
    Program program;
    std::vector<std::string> args; // after the program (and its command); capture adds --out DIR
    int status;
    Text out;
    Text err;
    Frame frame = Frame::Any;
};

// One frame at time 0: enough to build every scene and draw the first one through the post effect.
Step capture(int status, Text out, Text err, Frame frame = Frame::Any) {
    return {Program::Capture, {"--duration", "0.1", "--fps", "10"},
            status,           std::move(out),
            std::move(err),   frame};
}
Step captureFine(Frame frame = Frame::Any) {
    return capture(0, oneFrameSummary(), nothing(), frame);
}
// A refused file: the program's usual message on stdout, and the reason on one line of stderr.
Step velkraRefuses(const std::string& message, const std::string& file, const std::string& reason) {
    return {Program::Velkra, {}, 1, exactly(BANNER + message + "\n"), exactly("velkra: " + file + ": " + reason + "\n")};
}
Step captureRefuses(const std::string& message, const std::string& file, const std::string& reason) {
    return capture(1, exactly(message + "\n"), exactly("velkra-capture: " + file + ": " + reason + "\n"));
}
// Both programs refuse the music for that reason.
std::vector<Step> musicRefused(const std::string& reason) {
    return {velkraRefuses("Failed to load music music.ogg", "music.ogg", reason),
            captureRefuses("Failed to load music music.ogg", "music.ogg", reason)};
}
Step tracksCheck(const std::string& line) {
    return {Program::TracksCheck, {}, 1, exactly(line + "\n"), nothing()};
}

enum class Place {
    Plain,         // a temporary folder
    ReadOnlyTmpfs, // a tmpfs remounted read-only once the row's files are in it
    FullTmpfs,     // a 64 KiB tmpfs filled up once the row's files are in it
};

class WorkFolder;

struct Row {
    Row(std::string name, std::function<void(WorkFolder&)> setUp, std::vector<Step> runs,
        Place place = Place::Plain, std::string damaged = "", std::map<std::string, std::string> writes = {},
        int freePages = 0)
        : name(std::move(name)), setUp(std::move(setUp)), runs(std::move(runs)), place(place),
          damaged(std::move(damaged)), writes(std::move(writes)), freePages(freePages) {}

    std::string name;
    std::function<void(WorkFolder&)> setUp; // damages the copy of the data folder
    std::vector<Step> runs;
    Place place;
    std::string damaged;                       // the damaged file, for Frame::AsMissing and NotAsMissing
    std::map<std::string, std::string> writes; // files the runs write on purpose, with their bytes
    int freePages;                             // FullTmpfs: pages left free after filling
};

// ---------------------------------------------------------------------------------------------
// Folders.

// A private mount namespace for this process, so that tmpfs mounts stay invisible to the host and
// vanish with the process. False where that is not allowed.
bool privateMounts() {
    static const bool ok =
        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ok;
}

class WorkFolder {
  public:
    explicit WorkFolder(Place place) : place(place), path(temp.file("data")) {
        fs::create_directory(path);
        if (place != Place::Plain) {
            const char* size = place == Place::FullTmpfs ? "size=64k" : "size=16m";
            mounted = privateMounts() && mount("tmpfs", path.c_str(), "tmpfs", 0, size) == 0;
        }
    }
    ~WorkFolder() {
        if (mounted) {
            umount2(path.c_str(), MNT_DETACH);
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool usable() const { return place == Place::Plain || mounted; }
    std::string file(const std::string& name) const { return path + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const { writeFile(file(name), bytes); }
    void remove(const std::string& name) const { fs::remove_all(file(name)); }
    void track(const std::string& trackName, const std::vector<TrackKey>& keys) const {
        write(trackFileName(trackName), trackFileBytes(keys));
    }
    // The music and the shaders; the choreography's script and track files stay behind, so that
    // every track a row does not write is empty and the frames do not depend on the choreography.
    void copyData() const {
        for (const auto& entry : fs::directory_iterator(sourcePath("data"))) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("sync_", 0) != 0 && name != "demo.tracks") {
                fs::copy(entry.path(), file(name), fs::copy_options::recursive);
            }
        }
    }

    // The last step before the runs: read-only, or full but for freePages pages.
    void seal(int freePages) const {
        if (place == Place::ReadOnlyTmpfs) {
            if (mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                throw std::runtime_error(std::string("remount read-only: ") + std::strerror(errno));
            }
        } else if (place == Place::FullTmpfs) {
            const int fd = open(file("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const std::string page(4096, 'f');
            off_t size = 0;
            while (::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) {
                size += static_cast<off_t>(page.size());
            }
            // Whole pages only: a half-written last page would still hold its page.
            if (ftruncate(fd, std::max<off_t>(0, size - static_cast<off_t>(freePages) * 4096)) != 0) {
                throw std::runtime_error("cannot shorten the filler");
            }
            close(fd);
        }
    }

  private:
    TempDir temp;
    Place place;
    bool mounted = false;

  public:
    const std::string path;
};

// Every regular file below a folder with its contents; a checksum would do, but the contents name
// the difference at no real cost for a folder of a few megabytes.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const std::string& dir) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), dir).string()] = readFile(entry.path().string());
        }
    }
    return files;
}

// What differs between two snapshots, ignoring the names in `except`; empty when nothing does.
std::string differences(const Snapshot& before, const Snapshot& after, const std::set<std::string>& except) {
    std::string text;
    for (const auto& [name, bytes] : before) {
        if (except.count(name)) {
            continue;
        }
        auto found = after.find(name);
        if (found == after.end()) {
            text += "  removed: " + name + "\n";
        } else if (found->second != bytes) {
            text += "  changed: " + name + " (" + std::to_string(bytes.size()) + " -> " +
                    std::to_string(found->second.size()) + " bytes)\n";
        }
    }
    for (const auto& [name, bytes] : after) {
        if (!except.count(name) && !before.count(name)) {
            text += "  added: " + name + " (" + std::to_string(bytes.size()) + " bytes)\n";
        }
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// The X server for the live program: Xvfb on a display number it picks itself, no TCP, small
// screen. Started on first use and stopped when the process ends (and with it, should it die).

class XServer {
  public:
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "960x540x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the display number once it accepts clients.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            throw std::runtime_error("Xvfb did not start (tools/deps.sh test installs it)");
        }
        display = ":" + number;
    }
    ~XServer() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    std::string display;

  private:
    pid_t pid = -1;
};

const std::string& xDisplay() {
    static XServer server;
    return server.display;
}

// ---------------------------------------------------------------------------------------------
// Inputs made once per process.

// Bytes from a fixed generator: the same garbage in every run.
std::string garbage(size_t n, uint32_t seed) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes += static_cast<char>(seed >> 24);
    }
    return bytes;
}

std::string musicBytes() {
    return readFile(sourcePath("data/music.ogg"));
}

// A second of a tone on that many channels, as Ogg Vorbis.
std::string toneOgg(int channels) {
    TempDir dir;
    const ProcessResult sox = runProcess({"sox", "-n", "-r", "44100", "-c", std::to_string(channels), "-b", "16",
                                          dir.file("tone.wav"), "synth", "1", "sine", "440"});
    const ProcessResult enc = runProcess({"oggenc", "-Q", "-o", dir.file("tone.ogg"), dir.file("tone.wav")});
    if (sox.exitCode != 0 || enc.exitCode != 0) {
        throw std::runtime_error("sox or oggenc failed: " + sox.err + enc.err);
    }
    return readFile(dir.file("tone.ogg"));
}

// One second of a stereo tone: as a WAV file, and as Opus in an Ogg container.
struct OtherAudio {
    std::string wav;
    std::string opus;
};

const OtherAudio& otherAudio() {
    static const OtherAudio audio = [] {
        TempDir dir;
        const ProcessResult sox =
            runProcess({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", dir.file("tone.wav"), "synth", "1",
                        "sine", "440", "sine", "660"});
        if (sox.exitCode != 0) {
            throw std::runtime_error("sox failed: " + sox.err);
        }
        const ProcessResult opus =
            runProcess({"opusenc", "--quiet", dir.file("tone.wav"), dir.file("tone.opus")});
        if (opus.exitCode != 0) {
            throw std::runtime_error("opusenc failed (tools/deps.sh test installs opus-tools): " + opus.err);
        }
        return OtherAudio{readFile(dir.file("tone.wav")), readFile(dir.file("tone.opus"))};
    }();
    return audio;
}

// Shows the scene framebuffer unchanged, so a frame without a scene is black to the last pixel.
const std::string PASS_THROUGH_POST =
    "precision mediump float;\n"
    "uniform sampler2D u_f1;\n"
    "varying vec4 v_pos;\n"
    "void main() { gl_FragColor = texture2D(u_f1, v_pos.xy * 0.5 + 0.5); }\n";

const std::string GLSL_ERROR = "precision mediump float;\n"
                               "void main() { gl_FragColor = vec4(1.0) + undefinedThing; }\n";

// How standard error shows the error's line with the line before it.
const std::string GLSL_ERROR_SHOWN = "   1 | precision mediump float;\n"
                                     "   2 | void main() { gl_FragColor = vec4(1.0) + undefinedThing; }\n";

const std::string VERT_GLSL_ERROR = "attribute vec3 a_pos;\n"
                                    "void main() { gl_Position = missingMatrix * vec4(a_pos, 1.0); }\n";

// tunnel.frag reads a vec4 v_col: a vec3 of the same name compiles but cannot link with it.
const std::string TUNNEL_VERT_LINK_ERROR = "attribute vec3 a_pos;\n"
                                           "uniform mat4 u_projection;\n"
                                           "varying vec3 v_col;\n"
                                           "void main() {\n"
                                           "  v_col = a_pos;\n"
                                           "  gl_Position = u_projection * vec4(a_pos, 1.0);\n"
                                           "}\n";

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

std::string countField(int32_t n) {
    return std::string(reinterpret_cast<const char*>(&n), 4);
}

// A scene track that would select the tunnel (1) from row 0 if it were read.
const std::vector<TrackKey> TUNNEL_KEYS = {{0, 1.0f, 0}, {64, 1.0f, 1}, {128, 1.5f, 0}};

std::string scriptOf(const std::string& track, int keys, float step) {
    std::ostringstream s;
    s << "track " << track << " linear\n";
    for (int k = 0; k < keys; ++k) {
        s << k * 4 << " " << k * step << "\n";
    }
    return s.str();
}

// Track files of the tracks tool's rows: the old ones in the folder, and the ones the script holds.
const std::vector<TrackKey> OLD_SCENE = {{0, 0.0f, 0}, {100, 1.0f, 0}};
const std::vector<TrackKey> OLD_GAIN = {{0, 0.5f, 1}, {32, 0.7f, 1}};
// Scene first: the tool writes the tracks in script order. The gain track is far larger than a
// page, so it never fits where only one page is free.
const std::string NEW_SCRIPT = scriptOf("scene", 1, 1.0f) + scriptOf("sky:gain", 3000, 0.25f);

void oldTracksAndNewScript(WorkFolder& f) {
    f.track("scene", OLD_SCENE);
    f.track("sky:gain", OLD_GAIN);
    f.write("script.txt", NEW_SCRIPT);
}

// The message names the file whose new contents did not fit.
std::string noSpaceFor(const std::string& track) {
    return "velkra-tracks: cannot write sync_" + track + ".track in '.': No space left on device\n";
}

std::vector<Row> rows() {
    const std::string cantLoadMusic = "Failed to load music music.ogg";
    const Text noCaptureMusic = exactly(
        "velkra-capture: missing data file music.ogg (start velkra-capture in the demo's data folder)\n");
    const Text noCapturePost = exactly(
        "velkra-capture: missing data file post.frag (start velkra-capture in the demo's data folder)\n");
    const std::string bin = garbage(1500, 7);

    std::vector<Row> table = {
        // The undamaged folder, with the pass-through post effect that the black-frame rows use:
        // it shows what the scene draws.
        {"control_scene_0_shows_the_sky",
         [](WorkFolder& f) {
             f.write("post.frag", PASS_THROUGH_POST);
             f.track("scene", {{0, 0.0f, 0}});
         },
         {captureFine(Frame::NotBlack), {Program::TracksCheck, {}, 0, nothing(), nothing()}}},

        // ---- music.ogg
        {"music_missing",
         [](WorkFolder& f) { f.remove("music.ogg"); },
         // Where it looked and what to do, then why the music was refused.
         {{Program::Velkra, {}, 1, exactly(BANNER + cantLoadMusic + "\n"),
           startsThenContains("hint: there is no music.ogg in ", "; start velkra in the demo's data folder, or give it "
                                                                 "with --data DIR\nvelkra: music.ogg: No such file or "
                                                                 "directory\n")},
          capture(2, nothing(), noCaptureMusic)}},
        {"music_folder_instead_of_file",
         [](WorkFolder& f) {
             f.remove("music.ogg");
             fs::create_directory(f.file("music.ogg"));
         },
         {velkraRefuses(cantLoadMusic, "music.ogg", "Is a directory"), capture(2, nothing(), noCaptureMusic)}},
        // A plain open of a FIFO waits for a writer for ever; the capture tool's own check of its data
        // files sees no regular file.
        {"music_fifo",
         [](WorkFolder& f) {
             f.remove("music.ogg");
             ASSERT_EQ(mkfifo(f.file("music.ogg").c_str(), 0644), 0);
         },
         {velkraRefuses(cantLoadMusic, "music.ogg", "not a regular file"), capture(2, nothing(), noCaptureMusic)}},
        // Endless bytes: read to the end, they would fill the memory.
        {"music_link_to_dev_zero",
         [](WorkFolder& f) {
             f.remove("music.ogg");
             ASSERT_EQ(symlink("/dev/zero", f.file("music.ogg").c_str()), 0);
         },
         {velkraRefuses(cantLoadMusic, "music.ogg", "not a regular file"), capture(2, nothing(), noCaptureMusic)}},
        {"music_0_bytes", [](WorkFolder& f) { f.write("music.ogg", ""); }, musicRefused("empty")},
        // The shaders are built while the music loads, but a music file that fails is still the
        // one failure reported, exactly as alone: nothing of the shader's failure shows.
        {"music_0_bytes_and_post_frag_glsl_error",
         [](WorkFolder& f) {
             f.write("music.ogg", "");
             f.write("post.frag", GLSL_ERROR);
         },
         musicRefused("empty")},
        {"music_random_bytes_and_sky_frag_binary_garbage",
         [bin](WorkFolder& f) {
             f.write("music.ogg", garbage(200000, 11));
             f.write("sky.frag", bin);
         },
         musicRefused("no Ogg page")},
        {"music_random_bytes",
         [](WorkFolder& f) { f.write("music.ogg", garbage(200000, 11)); },
         musicRefused("no Ogg page")},
        // Checksums intact but a comment header whose lengths make the decoder itself fault: the
        // page check refuses it before the decoder runs.
        {"music_decoder_fault",
         [](WorkFolder& f) {
             f.write("music.ogg", readFile(sourcePath("fuzz/corpus/ogg/decoder-fault-comments-checksummed.ogg")));
         },
         musicRefused("comment header: comment count")},
        {"music_wav_renamed", [](WorkFolder& f) { f.write("music.ogg", otherAudio().wav); }, musicRefused("no Ogg page")},
        {"music_ogg_opus",
         [](WorkFolder& f) { f.write("music.ogg", otherAudio().opus); },
         musicRefused("identification header: missing")},
        // Only the first 4000 bytes: the Vorbis headers and no audio.
        {"music_headers_only",
         [](WorkFolder& f) { f.write("music.ogg", musicBytes().substr(0, 4000)); },
         musicRefused("page 3: cut short")},
        // Cut in half: the last page is cut short and the stream has no end, so the file is refused
        // before the decoder sees it.
        {"music_cut_in_half",
         [](WorkFolder& f) {
             const std::string music = musicBytes();
             f.write("music.ogg", music.substr(0, music.size() / 2));
         },
         musicRefused("page 250: cut short")},
        // The last page announces more than the limits allow: refused before any decoding, so no
        // buffer for hours of samples is ever asked for.
        {"music_announces_61_minutes",
         [](WorkFolder& f) {
             std::string music = musicBytes();
             setLastGranule(music, 61ull * 60 * 44100);
             f.write("music.ogg", music);
         },
         musicRefused("too long: 61 min 0 s (at most 60 min)")},
        {"music_announces_2_pow_62_frames",
         [](WorkFolder& f) {
             std::string music = musicBytes();
             setLastGranule(music, 1ull << 62);
             f.write("music.ogg", music);
         },
         musicRefused("too long: 1742889651711 min 2 s (at most 60 min)")},
        {"music_nine_channels",
         [](WorkFolder& f) { f.write("music.ogg", toneOgg(9)); },
         musicRefused("identification header: 9 channels (the audio device plays 1 to 8)")},
        {"music_five_channels",
         [](WorkFolder& f) { f.write("music.ogg", toneOgg(5)); },
         musicRefused("5 channels (the audio device has no layout for them)")},
        {"music_six_channels",
         [](WorkFolder& f) { f.write("music.ogg", toneOgg(6)); },
         musicRefused("6 channels (5.1 streams do not decode correctly here)")},
        // Two files joined end to end: legal Ogg, but only one stream would play.
        {"music_chained_streams",
         [](WorkFolder& f) { f.write("music.ogg", toneOgg(2) + toneOgg(1)); },
         musicRefused("page 4: a chained stream follows (only one is played)")},
        // A recording cut between two pages: no end flag, but whole pages and a length. It plays.
        {"music_without_end_flag",
         [](WorkFolder& f) {
             std::string music = musicBytes();
             music[oggPages(music).back() + 5] &= ~0x04;
             refreshOggChecksums(music);
             f.write("music.ogg", music);
         },
         {captureFine(Frame::NotBlack)}},
        // Granule positions that lie, checksums made right: the parts of the parallel decode give
        // up and the music decodes again in one piece. It plays.
        {"music_one_granule_half_a_second_low",
         [](WorkFolder& f) {
             std::string music = musicBytes();
             shiftGranules(music, 20, 20, -22050);
             f.write("music.ogg", music);
         },
         {captureFine(Frame::NotBlack)}},
        {"music_granules_half_a_second_low_from_page_5",
         [](WorkFolder& f) {
             std::string music = musicBytes();
             shiftGranules(music, 5, oggPages(music).size(), -22050);
             f.write("music.ogg", music);
         },
         {captureFine(Frame::NotBlack)}},
        {"music_granules_half_a_second_high_from_page_20",
         [](WorkFolder& f) {
             std::string music = musicBytes();
             shiftGranules(music, 20, oggPages(music).size(), 22050);
             f.write("music.ogg", music);
         },
         {captureFine(Frame::NotBlack)}},

        // ---- shaders
        {"post_frag_missing",
         [](WorkFolder& f) { f.remove("post.frag"); },
         {velkraRefuses("Failed to open file post.frag", "post.frag", "No such file or directory"),
          capture(2, nothing(), noCapturePost)}},
        {"post_frag_folder_instead_of_file",
         [](WorkFolder& f) {
             f.remove("post.frag");
             fs::create_directory(f.file("post.frag"));
         },
         {velkraRefuses("Failed to open file post.frag", "post.frag", "Is a directory"),
          capture(2, nothing(), noCapturePost)}},
        {"post_frag_fifo",
         [](WorkFolder& f) {
             f.remove("post.frag");
             ASSERT_EQ(mkfifo(f.file("post.frag").c_str(), 0644), 0);
         },
         {velkraRefuses("Failed to open file post.frag", "post.frag", "not a regular file"),
          capture(2, nothing(), noCapturePost)}},
        // A comment line past a mebibyte: no shader is that large.
        {"post_frag_over_1_MiB",
         [](WorkFolder& f) { f.write("post.frag", "// " + std::string(1 << 20, 'x') + "\n" + PASS_THROUGH_POST); },
         {velkraRefuses("Failed to open file post.frag", "post.frag", "larger than 1 MiB"),
          captureRefuses("Failed to open file post.frag", "post.frag", "larger than 1 MiB")}},
        {"cube_vert_missing",
         [](WorkFolder& f) { f.remove("cube.vert"); },
         {velkraRefuses("Failed to open file cube.vert", "cube.vert", "No such file or directory"),
          capture(
              2, nothing(),
              exactly("velkra-capture: missing data file cube.vert (start velkra-capture in the demo's data "
                      "folder)\n"))}},
        {"post_frag_empty",
         [](WorkFolder& f) { f.write("post.frag", ""); },
         {{Program::Velkra,
           {},
           1,
           startsThenContains(BANNER + "Error compiling shader:\n\n", "error"),
           startsThenContains("post.frag: does not compile\npost.frag:", "error")},
          capture(1, startsThenContains("Error compiling shader:\n\n", "error"),
                  startsThenContains("post.frag: does not compile\npost.frag:", "error"))}},
        {"post_frag_binary_garbage",
         [bin](WorkFolder& f) { f.write("post.frag", bin); },
         {{Program::Velkra,
           {},
           1,
           startsThenContains(BANNER + "Error compiling shader:\n" + bin + "\n", "error"),
           startsThenContains("post.frag: does not compile\npost.frag:", "error")},
          capture(1, startsThenContains("Error compiling shader:\n" + bin + "\n", "error"),
                  startsThenContains("post.frag: does not compile\npost.frag:", "error"))}},
        {"post_frag_glsl_error",
         [](WorkFolder& f) { f.write("post.frag", GLSL_ERROR); },
         {{Program::Velkra,
           {},
           1,
           startsThenContains(BANNER + "Error compiling shader:\n" + GLSL_ERROR + "\n", "undefinedThing"),
           startsThenContains("post.frag: does not compile\npost.frag:2: ", GLSL_ERROR_SHOWN)},
          capture(1, startsThenContains("Error compiling shader:\n" + GLSL_ERROR + "\n", "undefinedThing"),
                  startsThenContains("post.frag: does not compile\npost.frag:2: ", GLSL_ERROR_SHOWN))}},
        // A vertex shader of the tunnel scene, built after the sky.
        {"tunnel2_vert_glsl_error",
         [](WorkFolder& f) { f.write("tunnel2.vert", VERT_GLSL_ERROR); },
         {capture(1,
                  startsThenContains("Error compiling shader:\n" + VERT_GLSL_ERROR + "\n", "missingMatrix"),
                  startsThenContains("tunnel2.vert: does not compile\ntunnel2.vert:2: ",
                                     "   1 | attribute vec3 a_pos;\n"
                                     "   2 | void main() { gl_Position = missingMatrix * vec4(a_pos, 1.0); }\n"))}},
        // Not fatal: the sky draws its tunnel lines (the probe track turns them on) with a program
        // that did not link, and the demo goes on.
        {"tunnel_vert_does_not_link",
         [](WorkFolder& f) {
             f.write("tunnel.vert", TUNNEL_VERT_LINK_ERROR);
             f.track("sky:tunnel.a", {{0, 1.0f, 0}});
         },
         {captureFine(Frame::NotBlack)}},
        // post.frag's v_pos as a vec3 cannot link with the default vertex shader's vec4.
        {"post_frag_does_not_link",
         [](WorkFolder& f) {
             f.write("post.frag", "precision mediump float;\nvarying vec3 v_pos;\n"
                                  "void main() { gl_FragColor = vec4(v_pos, 1.0); }\n");
         },
         {captureFine()}},

        // ---- track files: the demo reads each damaged file as an empty track (so the frame is the
        // one without the file); the tracks tool names each damaged file on one line. The controls
        // first: the same files undamaged do change the frame, so "as without the file" means
        // something.
        {"control_valid_scene_track_changes_the_frame",
         [](WorkFolder& f) { f.track("scene", TUNNEL_KEYS); },
         {captureFine(Frame::NotAsMissing), {Program::TracksCheck, {}, 0, nothing(), nothing()}},
         Place::Plain,
         trackFileName("scene")},
        {"control_valid_whiteout_track_changes_the_frame",
         [](WorkFolder& f) { f.track("post:whiteout", {{0, 1.0f, 0}}); },
         {captureFine(Frame::NotAsMissing), {Program::TracksCheck, {}, 0, nothing(), nothing()}},
         Place::Plain,
         trackFileName("post:whiteout")},
        {"track_0_bytes",
         [](WorkFolder& f) { f.write(trackFileName("scene"), ""); },
         {captureFine(Frame::AsMissing),
          tracksCheck("sync_scene.track: truncated: 0 bytes, too short for the key count")},
         Place::Plain,
         trackFileName("scene")},
        {"track_folder_instead_of_file",
         [](WorkFolder& f) { fs::create_directory(f.file(trackFileName("scene"))); },
         {captureFine(Frame::AsMissing), tracksCheck("sync_scene.track: cannot read: Is a directory")},
         Place::Plain,
         trackFileName("scene")},
        // Would block the demo's open for ever and the tool's read; both take it as no file.
        {"track_fifo",
         [](WorkFolder& f) { ASSERT_EQ(mkfifo(f.file(trackFileName("scene")).c_str(), 0644), 0); },
         {captureFine(Frame::AsMissing), tracksCheck("sync_scene.track: cannot read: not a regular file")},
         Place::Plain,
         trackFileName("scene")},
        {"track_link_to_dev_zero",
         [](WorkFolder& f) { ASSERT_EQ(symlink("/dev/zero", f.file(trackFileName("scene")).c_str()), 0); },
         {captureFine(Frame::AsMissing), tracksCheck("sync_scene.track: cannot read: not a regular file")},
         Place::Plain,
         trackFileName("scene")},
        {"track_3_bytes",
         [](WorkFolder& f) { f.write(trackFileName("scene"), std::string("\x01\x00\x00", 3)); },
         {captureFine(Frame::AsMissing),
          tracksCheck("sync_scene.track: truncated: 3 bytes, too short for the key count")},
         Place::Plain,
         trackFileName("scene")},
        {"track_negative_count",
         [](WorkFolder& f) {
             f.write(trackFileName("scene"), countField(-3) + trackFileBytes(TUNNEL_KEYS).substr(4));
         },
         {captureFine(Frame::AsMissing), tracksCheck("sync_scene.track: bad count: -3")},
         Place::Plain,
         trackFileName("scene")},
        {"track_count_2147483647_in_4_bytes",
         [](WorkFolder& f) { f.write(trackFileName("scene"), countField(2147483647)); },
         {captureFine(Frame::AsMissing),
          tracksCheck("sync_scene.track: truncated: 2147483647 keys need 19327352827 bytes, the file has 4")},
         Place::Plain,
         trackFileName("scene")},
        {"track_count_2147483647_with_keys",
         [](WorkFolder& f) {
             f.write(trackFileName("scene"), countField(2147483647) + trackFileBytes(TUNNEL_KEYS).substr(4));
         },
         {captureFine(Frame::AsMissing),
          tracksCheck(
              "sync_scene.track: truncated: 2147483647 keys need 19327352827 bytes, the file has 31")},
         Place::Plain,
         trackFileName("scene")},
        {"track_cut_mid_key",
         [](WorkFolder& f) {
             f.write(trackFileName("scene"), trackFileBytes(TUNNEL_KEYS).substr(0, 4 + 9 + 5));
         },
         {captureFine(Frame::AsMissing),
          tracksCheck("sync_scene.track: truncated: 3 keys need 31 bytes, the file has 18")},
         Place::Plain,
         trackFileName("scene")},
        {"track_rows_out_of_order",
         [](WorkFolder& f) {
             f.track("scene", {{0, 1.0f, 0}, {20, 1.0f, 0}, {10, 1.0f, 0}});
         },
         {captureFine(Frame::AsMissing),
          tracksCheck("sync_scene.track: rows out of order: key 2 (row 10) does not come after row 20")},
         Place::Plain,
         trackFileName("scene")},
        {"track_same_row_twice",
         [](WorkFolder& f) {
             f.track("scene", {{0, 1.0f, 0}, {0, 1.0f, 0}});
         },
         {captureFine(Frame::AsMissing),
          tracksCheck("sync_scene.track: rows out of order: key 1 (row 0) does not come after row 0")},
         Place::Plain,
         trackFileName("scene")},
        // Unknown codes are kept and evaluate to 0 over their segment: the sky, as without the file.
        {"track_unknown_interpolation_code",
         [](WorkFolder& f) {
             f.track("scene", {{0, 1.0f, 9}, {1000, 1.0f, 0}});
         },
         {captureFine(Frame::AsMissing),
          tracksCheck("sync_scene.track: unknown interpolation code 9 at key 0 (row 0)")},
         Place::Plain,
         trackFileName("scene")},
        // Names the demo never asks for: the unencoded ':' and lower-case hexadecimal digits.
        {"track_name_not_encoded",
         [](WorkFolder& f) {
             f.write("sync_post:whiteout.track", trackFileBytes({{0, 1.0f, 0}}));
         },
         {captureFine(Frame::AsMissing), tracksCheck("sync_post:whiteout.track: name does not decode (track "
                                                     "files are named sync_<encoded name>.track)")},
         Place::Plain,
         "sync_post:whiteout.track"},
        {"track_name_lower_case_hex",
         [](WorkFolder& f) {
             f.write("sync_post-3awhiteout.track", trackFileBytes({{0, 1.0f, 0}}));
         },
         {captureFine(Frame::AsMissing),
          tracksCheck("sync_post-3awhiteout.track: name does not decode (track files are named sync_<encoded "
                      "name>.track)")},
         Place::Plain,
         "sync_post-3awhiteout.track"},

        // ---- values that are not numbers: the scene track's draw no scene (pass-through post effect,
        // so the frame is black); elsewhere they reach clouds, uniforms and the tunnel's cubes.
        {"scene_track_nan",
         [](WorkFolder& f) {
             f.write("post.frag", PASS_THROUGH_POST);
             f.track("scene", {{0, NaN, 1}, {100, 1.0f, 0}});
         },
         {captureFine(Frame::Black),
          tracksCheck("sync_scene.track: non-finite value: key 0 (row 0) is nan")}},
        {"scene_track_plus_infinity",
         [](WorkFolder& f) {
             f.write("post.frag", PASS_THROUGH_POST);
             f.track("scene", {{0, INF, 0}});
         },
         {captureFine(Frame::Black),
          tracksCheck("sync_scene.track: non-finite value: key 0 (row 0) is inf")}},
        {"scene_track_minus_infinity",
         [](WorkFolder& f) {
             f.write("post.frag", PASS_THROUGH_POST);
             f.track("scene", {{0, -INF, 1}, {100, INF, 0}});
         },
         {captureFine(Frame::Black),
          tracksCheck("sync_scene.track: non-finite value: key 0 (row 0) is -inf (and 1 more)")}},
        {"sky_gain_nan",
         [](WorkFolder& f) {
             f.track("sky:gain", {{0, NaN, 0}});
         },
         {captureFine(), tracksCheck("sync_sky-3Again.track: non-finite value: key 0 (row 0) is nan")}},
        {"sky_mult_infinity",
         [](WorkFolder& f) {
             f.track("sky:mult", {{0, INF, 0}});
         },
         {captureFine(), tracksCheck("sync_sky-3Amult.track: non-finite value: key 0 (row 0) is inf")}},
        {"post_whiteout_nan",
         [](WorkFolder& f) {
             f.track("post:whiteout", {{0, NaN, 0}});
         },
         {captureFine(), tracksCheck("sync_post-3Awhiteout.track: non-finite value: key 0 (row 0) is nan")}},
        // The probe scene track shows the tunnel, whose cubes follow the damaged ball position.
        {"tunnel_ball_infinity",
         [](WorkFolder& f) {
             f.track("scene", {{0, 1.0f, 0}});
             f.track("tunnel:ball1.x", {{0, INF, 1}, {100, -INF, 0}});
         },
         {captureFine(Frame::NotBlack),
          tracksCheck("sync_tunnel-3Aball1.x.track: non-finite value: key 0 (row 0) is inf (and 1 more)")}},

        // ---- the tracks tool writing where it cannot: an error, and the old files as they were.
        {"tracks_build_read_only_folder",
         oldTracksAndNewScript,
         {{Program::TracksBuild,
           {"script.txt"},
           1,
           nothing(),
           exactly("velkra-tracks: cannot write sync_scene.track in '.': Read-only file system\n")},
          {Program::TracksBuild,
           {"script.txt", "--out", "."},
           1,
           nothing(),
           exactly("velkra-tracks: cannot write sync_scene.track in '.': Read-only file system\n")},
          // Reading is all the demo does: it runs from a read-only folder.
          captureFine(Frame::NotBlack),
          {Program::TracksCheck, {}, 0, nothing(), nothing()}},
         Place::ReadOnlyTmpfs},
        {"tracks_build_script_fifo",
         [](WorkFolder& f) { ASSERT_EQ(mkfifo(f.file("script.txt").c_str(), 0644), 0); },
         {{Program::TracksBuild,
           {"script.txt"},
           1,
           nothing(),
           exactly("velkra-tracks: cannot read script.txt: not a regular file\n")}}},
        {"tracks_build_full_file_system",
         oldTracksAndNewScript,
         {{Program::TracksBuild, {"script.txt"}, 1, nothing(), exactly(noSpaceFor("scene"))}},
         Place::FullTmpfs},
        // One page free: the small scene file's new contents fit, the large gain file's do not. Every
        // file's new contents are written before any replaces its file, so both stay as they were;
        // no half-written or temporary file remains.
        {"tracks_build_file_system_full_midway",
         oldTracksAndNewScript,
         {{Program::TracksBuild, {"script.txt"}, 1, nothing(), exactly(noSpaceFor("sky-3Again"))}},
         Place::FullTmpfs,
         "",
         {},
         1},
    };
    return table;
}

// ---------------------------------------------------------------------------------------------
// Running a row.

std::string programPath(Program p) {
    return buildPath(p == Program::Velkra    ? "velkra"
                     : p == Program::Capture ? "velkra-capture"
                                             : "velkra-tracks");
}

struct Outcome {
    ProcessResult result;
    std::string frame; // frame_00000.png of a capture run, "" when none was written
};

Outcome runIn(const WorkFolder& folder, const Step& run) {
    std::vector<std::string> argv = {programPath(run.program)};
    if (run.program == Program::TracksCheck) {
        argv.push_back("check");
    } else if (run.program == Program::TracksBuild) {
        argv.push_back("build");
    }
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    TempDir out;
    const bool writesFrames =
        run.program == Program::Capture && std::find(argv.begin(), argv.end(), "--null") == argv.end();
    if (writesFrames) {
        argv.insert(argv.end(), {"--out", out.file("frames")});
    }
    // In a sanitizer build the programs check for leaks at exit; X11 brings library noise along.
    std::map<std::string, std::string> env = {
        {"SDL_AUDIODRIVER", "dummy"},
        {"LSAN_OPTIONS", "suppressions=" + sourcePath("tests/lsan.supp") + ":print_suppressions=0"}};
    if (run.program == Program::Velkra) {
        env["DISPLAY"] = xDisplay();
    }
    // Start-up failures end in a second or two, a one-frame capture in a few; the limits are for a
    // loaded machine and only there to turn a hang into a failure.
    Outcome o{
        runProcess(argv, folder.path, env,
                   run.program == Program::TracksCheck || run.program == Program::TracksBuild ? 60.0 : 180.0),
        ""};
    if (writesFrames) {
        o.frame = readFile(out.file("frames/frame_00000.png"));
    }
    return o;
}

// "" when the PNG shows what is asked, else what it shows.
std::string frameProblem(const std::string& png, Frame frame) {
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                                  static_cast<int>(png.size()), &w, &h, &channels, 3);
    if (pixels == nullptr) {
        return "no readable frame_00000.png";
    }
    int brightest = 0;
    for (size_t i = 0; i < static_cast<size_t>(w) * h * 3; ++i) {
        brightest = std::max<int>(brightest, pixels[i]);
    }
    stbi_image_free(pixels);
    if (frame == Frame::Black && brightest != 0) {
        return "a frame with a scene (brightest channel " + std::to_string(brightest) + "), expected black";
    }
    if (frame == Frame::NotBlack && brightest < 16) {
        return "a black frame (brightest channel " + std::to_string(brightest) + "), expected a picture";
    }
    return "";
}

// Rows by name in GoogleTest's messages.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class BadInput : public ::testing::TestWithParam<Row> {};

TEST_P(BadInput, EndsWithItsMessageAndStatusAndChangesNoFile) {
    const Row& row = GetParam();
    WorkFolder folder(row.place);
    if (!folder.usable()) {
        GTEST_SKIP()
            << "cannot mount a tmpfs in a private mount namespace here (needs root or CAP_SYS_ADMIN); "
               "the read-only and full file-system rows are skipped";
    }
    if (row.place != Place::FullTmpfs) { // the demo's data does not fit in 64 KiB; the tool needs none
        folder.copyData();
    }
    row.setUp(folder);
    folder.seal(row.freePages);
    const Snapshot before = snapshot(folder.path);

    for (const Step& run : row.runs) {
        SCOPED_TRACE(std::string(programName(run.program)) + " in " + row.name);
        const Outcome o = runIn(folder, run);
        const ProcessResult& r = o.result;
        EXPECT_FALSE(r.timedOut) << "no end within the time limit";
        EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal << " (" << strsignal(r.signal) << ")";
        EXPECT_EQ(r.exitCode, run.status) << "stdout: " << shown(r.out) << "\nstderr: " << shown(r.err);
        EXPECT_TRUE(run.out.fits(r.out))
            << "stdout expected " << shown(run.out.what) << "\n  got " << shown(r.out);
        // The folder lacks the track files on purpose; the warnings about that are another test's.
        EXPECT_TRUE(run.err.fits(withoutWarnings(r.err)))
            << "stderr expected " << shown(run.err.what) << "\n  got " << shown(r.err);
        if (run.frame == Frame::Black || run.frame == Frame::NotBlack) {
            const std::string problem = frameProblem(o.frame, run.frame);
            EXPECT_EQ(problem, "");
        } else if (run.frame == Frame::AsMissing || run.frame == Frame::NotAsMissing) {
            ASSERT_FALSE(row.damaged.empty());
            ASSERT_FALSE(o.frame.empty()) << "no frame written";
            // The same folder without the damaged file, in a copy so the row's folder stays as it is.
            WorkFolder without(Place::Plain);
            for (const auto& [name, bytes] : before) {
                if (name != row.damaged) {
                    without.write(name, bytes);
                }
            }
            const Outcome reference = runIn(without, run);
            ASSERT_EQ(reference.result.exitCode, 0)
                << shown(reference.result.out) << shown(reference.result.err);
            if (run.frame == Frame::AsMissing) {
                EXPECT_TRUE(o.frame == reference.frame) << "the frame differs from the one drawn without "
                                                        << row.damaged << ": the damaged file was read";
            } else {
                EXPECT_FALSE(o.frame == reference.frame) << "the frame is the one drawn without "
                                                         << row.damaged << ": the file was not read";
            }
        }
    }

    const Snapshot after = snapshot(folder.path);
    std::set<std::string> written;
    for (const auto& [name, bytes] : row.writes) {
        written.insert(name);
        auto found = after.find(name);
        EXPECT_TRUE(found != after.end() && found->second == bytes)
            << name << " should hold the " << bytes.size() << " bytes the run writes; it holds "
            << (found == after.end() ? std::string("nothing")
                                     : std::to_string(found->second.size()) + " bytes");
    }
    const std::string changed = differences(before, after, written);
    EXPECT_EQ(changed, "") << "files of the folder changed:\n" << changed;
}

// ---------------------------------------------------------------------------------------------
// Output that cannot be written: velkra-capture writing onto a small tmpfs that fills up midway.

class SmallTmpfs {
  public:
    explicit SmallTmpfs(const std::string& size) : path(temp.file("out")) {
        fs::create_directory(path);
        mounted = privateMounts() && mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallTmpfs() {
        if (mounted) {
            umount2(path.c_str(), MNT_DETACH);
        }
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    TempDir temp;
    const std::string path;
    bool mounted = false;
};

struct FullOutputCase {
    std::string name;
    std::vector<std::string> args; // after the capture's timing options; OUT stands for the tmpfs
    // The end of stderr: the file named, and why.
    std::function<bool(const std::string& err, const std::string& out)> fits;
    std::string space = "1m"; // the tmpfs's size: less than the output needs
};

void PrintTo(const FullOutputCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureOntoFullDisk : public ::testing::TestWithParam<FullOutputCase> {};

// Twenty frames cannot fit in 1 MiB (a frame of the sky is a few hundred KiB as PNG), nor their
// video in 4 KiB (a black picture compresses to little), so the capture runs out of space early.
TEST_P(CaptureOntoFullDisk, EndsWithStatus1NamingTheFileAndLeavesNoCutFrame) {
    const FullOutputCase& c = GetParam();
    SmallTmpfs out(c.space);
    if (!out.mounted) {
        GTEST_SKIP() << "cannot mount a tmpfs in a private mount namespace here (needs root or CAP_SYS_ADMIN)";
    }
    WorkFolder data(Place::Plain);
    data.copyData();
    std::vector<std::string> argv = {programPath(Program::Capture), "--duration", "2", "--fps", "10"};
    for (const std::string& arg : c.args) {
        argv.push_back(arg == "OUT" ? out.path + "/frames" : arg == "OUT.mp4" ? out.path + "/demo.mp4" : arg);
    }
    const ProcessResult r = runProcess(argv, data.path, {{"SDL_AUDIODRIVER", "dummy"}}, 300.0);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1) << shown(r.err);
    EXPECT_EQ(r.out, "") << "no summary after a failure";
    EXPECT_TRUE(c.fits(withoutWarnings(r.err), out.path)) << "stderr: " << shown(r.err);
    // Whatever frame is there under its final name is whole; nothing is left under another name.
    if (fs::is_directory(out.path + "/frames")) {
        int whole = 0;
        for (const auto& entry : fs::directory_iterator(out.path + "/frames")) {
            const std::string name = entry.path().filename().string();
            SCOPED_TRACE(name);
            EXPECT_EQ(name.size(), std::string("frame_00000.png").size());
            EXPECT_EQ(frameProblem(readFile(entry.path().string()), Frame::Any), "");
            ++whole;
        }
        EXPECT_GT(whole, 0) << "the tmpfs should hold the first frames";
        EXPECT_LT(whole, 20);
    }
    for (const auto& entry : fs::directory_iterator(out.path)) {
        EXPECT_EQ(entry.path().filename(), "frames") << "no video, whole or cut, and no temporary file";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CaptureOntoFullDisk,
    ::testing::Values(
        FullOutputCase{"png_frames",
                       {"--out", "OUT"},
                       [](const std::string& err, const std::string& out) {
                           // The frame that did not fit, by its full name.
                           const std::string start = "velkra-capture: cannot write " + out + "/frames/frame_000";
                           const std::string end = ".png: No space left on device\n";
                           return err.compare(0, start.size(), start) == 0 && err.size() == start.size() + 2 + end.size() &&
                                  err.compare(start.size() + 2, end.size(), end) == 0;
                       }},
        // ffmpeg's own lines name the video and the reason; the tool's last line says ffmpeg failed,
        // also when ffmpeg itself ends with 0 because only its last write (the trailer) failed.
        FullOutputCase{"mp4_video",
                       {"--video", "OUT.mp4"},
                       [](const std::string& err, const std::string& out) {
                           const auto endsWith = [&err](const std::string& tail) {
                               return err.size() >= tail.size() &&
                                      err.compare(err.size() - tail.size(), tail.size(), tail) == 0;
                           };
                           // ffmpeg names the file it writes until the video is whole, in the
                           // capture's private folder beside the video.
                           const size_t named = err.find(out + "/.velkra-capture.");
                           return named != std::string::npos &&
                                  err.find("/video: No space left on device\n", named) != std::string::npos &&
                                  (endsWith("velkra-capture: ffmpeg failed (exit status 1)\n") ||
                                   endsWith("velkra-capture: ffmpeg reported errors (exit status 0)\n"));
                       },
                       "4k"}),
    [](const ::testing::TestParamInfo<FullOutputCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
