#include "video_encoder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string decimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

std::string lowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext;
}

std::string describeStatus(int status) {
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("killed by ") + strsignal(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

} // namespace

std::vector<std::string> ffmpegArguments(const std::string& video, const std::string& output,
                                         const std::string& music, double start, double duration, int fps,
                                         int width, int height) {
    // -n: the output is a new file in a folder of the capture's own; nothing there is overwritten.
    std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-n",
        // Input 0: the frames, exactly as read back and flipped.
        "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size",
        std::to_string(width) + "x" + std::to_string(height), "-framerate", std::to_string(fps), "-i",
        "pipe:0"};
    if (!music.empty()) {
        // Input 1: the same span of the music, seeked by ffmpeg's decoder so it starts with frame 0.
        args.insert(args.end(), {"-ss", decimal(start), "-t", decimal(duration), "-i", "file:" + music, "-map",
                                 "0:v:0", "-map", "1:a:0"});
    }
    const std::vector<std::string> codecs =
        lowerExtension(video) == ".webm"
            ? std::vector<std::string>{"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-crf", "32",
                                       "-b:v", "0",          "-row-mt",  "1",       "-c:a", "libopus",
                                       "-b:a", "160k",       "-f",       "webm"}
            // The post effect's grain is new noise in every frame and costs most of the bits: at
            // quality 18 a minute and a half took 130 MB. At 26 the grain stays visible, softened,
            // and the whole demo fits in about 30 MB at 30 frames a second. The encoder shares the
            // CPU with the software renderer: the superfast preset takes about a quarter of the
            // default preset's time for about a third more bytes and the same likeness (SSIM).
            : std::vector<std::string>{"-c:v",      "libx264",    "-preset", "superfast", "-pix_fmt",
                                       "yuv420p",   "-crf",       "26",      "-c:a",      "aac",
                                       "-b:a",      "192k",       "-movflags", "+faststart", "-f", "mp4"};
    // The codecs come in pairs of option and value; a segment without music drops the sound's.
    for (size_t i = 0; i + 1 < codecs.size(); i += 2) {
        if (!music.empty() || (codecs[i] != "-c:a" && codecs[i] != "-b:a")) {
            args.insert(args.end(), {codecs[i], codecs[i + 1]});
        }
    }
    if (music.empty()) {
        args.push_back("-an");
    }
    args.push_back("file:" + output);
    return args;
}

bool programAvailable(const std::string& program) {
    auto executable = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos) {
        return executable(program);
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    for (;;) {
        const size_t end = dirs.find(':', begin);
        std::string dir = dirs.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (executable((dir.empty() ? "." : dir) + "/" + program)) {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        begin = end + 1;
    }
}

VideoEncoder::~VideoEncoder() {
    std::string ignored;
    finish(ignored);
}

namespace {

// Both ends of a pipe that close on exec, and close with the object unless taken.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        closeEnd(read);
        closeEnd(write);
    }
    bool open(const std::string& program, std::string& error) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            error = "cannot make a pipe for " + program + ": " + std::strerror(errno);
            return false;
        }
        read = ends[0];
        write = ends[1];
        return true;
    }
    static void closeEnd(int& fd) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    int take(int& fd) {
        const int taken = fd;
        fd = -1;
        return taken;
    }
};

// The child's side of the fork: a process group of its own, death with its parent, frames on
// standard input, errors (when given) on standard error, then the program; a failed exec sends its
// errno through report. Only async-signal-safe calls.
[[noreturn]] void runChild(char* const* args, int frames, int errors, int report, pid_t parent) {
    // Its own group: a signal meant for the capture's group leaves the ending to the capture, and
    // kill reaches whatever the encoder starts. SIGKILL when the starting thread ends, however it
    // ends (kill -9 included); a parent gone before the request took effect is caught just after.
    setpgid(0, 0);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
        _exit(127);
    }
    std::signal(SIGPIPE, SIG_DFL);
    if (dup2(frames, 0) < 0 || (errors >= 0 && dup2(errors, 2) < 0)) {
        _exit(127);
    }
    execvp(args[0], args);
    const int why = errno;
    ssize_t ignored = ::write(report, &why, sizeof why);
    (void)ignored;
    _exit(127);
}

// The errno of the child's failed exec, or 0 once the report pipe closes unwritten, as it does
// when the exec succeeds.
int execFailure(int report) {
    int why = 0;
    ssize_t got;
    do {
        got = read(report, &why, sizeof why);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof why) ? why : 0;
}

} // namespace

bool VideoEncoder::start(const std::vector<std::string>& argv, std::string& error, bool errorsOnly) {
    Pipe errors;
    Pipe frames;
    Pipe report; // carries errno from a failed exec; closes unread when exec succeeds
    if ((errorsOnly && !errors.open(argv[0], error)) || !frames.open(argv[0], error) ||
        !report.open(argv[0], error)) {
        return false;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    // A writer whose reader died gets EPIPE from write instead of being ended by the signal.
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        error = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
        return false;
    }
    if (child == 0) {
        runChild(args.data(), frames.read, errors.write, report.write, parent);
    }
    // Also here, so that the group exists for kill whichever side runs first.
    setpgid(child, child);
    Pipe::closeEnd(frames.read);
    Pipe::closeEnd(report.write);
    Pipe::closeEnd(errors.write);
    const int why = execFailure(report.read);
    if (why != 0) {
        Pipe::closeEnd(frames.write);
        waitpid(child, nullptr, 0);
        error = std::string("cannot run ") + argv[0] + ": " + std::strerror(why);
        return false;
    }
    program = argv[0];
    pid = child;
    input = frames.take(frames.write);
    if (errors.read >= 0) {
        relayErrors(errors.take(errors.read));
    }
    return true;
}

void VideoEncoder::relayErrors(int from) {
    printed = false;
    relay = std::thread([this, from] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(from, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            printed = true;
            ssize_t ignored = ::write(2, buffer, static_cast<size_t>(n));
            (void)ignored;
        }
        close(from);
    });
}

bool VideoEncoder::write(const uint8_t* data, size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t n = ::write(input, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno == EPIPE ? program + " stopped reading frames"
                                   : "cannot write to " + program + ": " + std::strerror(errno);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void VideoEncoder::kill() {
    if (pid > 0) {
        // The group is the encoder's own (its id is the encoder's, which stays taken until finish
        // reaps it); the encoder itself too, should the group have failed.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
}

bool VideoEncoder::finish(std::string& error, const std::atomic<int>* stop) {
    if (input >= 0) {
        close(input);
        input = -1;
    }
    if (pid < 0) {
        return true;
    }
    int status = 0;
    pid_t done;
    for (;;) {
        // With a stop flag the wait looks at it every few milliseconds: a signal handler cannot
        // end a wait that the system restarts.
        done = waitpid(pid, &status, stop != nullptr ? WNOHANG : 0);
        if (done == pid || (done < 0 && errno != EINTR)) {
            break;
        }
        if (done == 0) {
            if (*stop != 0) {
                kill();
            }
            usleep(10 * 1000);
        }
    }
    pid = -1;
    if (relay.joinable()) {
        relay.join(); // the encoder is gone, so its end of the pipe is closed
    }
    if (done < 0) {
        error = "cannot wait for " + program + ": " + std::strerror(errno);
        return false;
    }
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        error = program + " failed (" + describeStatus(status) + ")";
        return false;
    }
    if (printed) {
        error = program + " reported errors (exit status 0)";
        return false;
    }
    return true;
}
