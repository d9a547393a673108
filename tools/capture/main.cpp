// velkra-capture: renders the demo from the data folder it is started in, without a display or an
// audio device, one frame every 1/fps s of music time, through the same Demo, scenes and frame
// composition as the live program; the frames go to PNG files, to ffmpeg, or nowhere (--null).
// Exit status: 0 done, 1 a fatal error (the demo's own through die), 2 a bad option or data file,
// 129, 130, 131 and 143 interrupted by SIGHUP, SIGINT, SIGQUIT and SIGTERM (as shells report them),
// leaving no video, no encoder and no half-written frame behind.
#include "capture_options.h"
#include "command_line.h"
#include "composition.h"
#include "demo.h"
#include "display_host.h"
#include "frame_file.h"
#include "frame_span.h"
#include "frame_writer.h"
#include "noise.h"
#include "partial_video.h"
#include "progress_meter.h"
#include "startup.h"
#include "video_encoder.h"
#include "window.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int fail(int status, const std::string& problem) {
    std::fprintf(stderr, "velkra-capture: %s\n", problem.c_str());
    return status;
}

// Thrown by a start-up step that ends the capture, once its message is out: the start-up's objects
// go on the way out, the music's load waited for.
struct CaptureEnd {
    int status;
};

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A path given on the command line, made independent of the folder the program moves into.
std::string fromStartFolder(const std::string& path, const std::string& startFolder) {
    return path.empty() || path[0] == '/' ? path : startFolder + "/" + path;
}

// The signal that asked the capture to stop, 0 while none has. The handler only records it; the
// frame loop and the writer thread look at it once per frame. A lock-free atomic is safe to store
// from a handler and to read from any thread.
std::atomic<int> interruption{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void noteInterruption(int signal) {
    interruption = signal;
}

void catchInterruptions() {
    struct sigaction action = {};
    action.sa_handler = noteInterruption;
    sigemptyset(&action.sa_mask);
    // Nothing in the capture waits for the signal itself, so interrupted system calls simply go on.
    action.sa_flags = SA_RESTART;
    // A closed terminal (SIGHUP) and Ctrl-\ (SIGQUIT) end it as Ctrl-C does.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        // A signal ignored from the start stays ignored: a shell starts background jobs with
        // SIGINT ignored, so that Ctrl-C meant for the foreground does not end them.
        struct sigaction before = {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    case SIGQUIT:
        return "SIGQUIT";
    default:
        return "SIGTERM";
    }
}

// The options, and the data folder entered; false with the status to end with (0 after --help).
bool readOptions(int argc, char** argv, CaptureOptions& options, int& status) {
    std::string problem;
    if (!parseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc), options, problem)) {
        status = fail(2, problem);
        return false;
    }
    if (options.help) {
        std::fputs(CAPTURE_USAGE, stdout);
        status = 0;
        return false;
    }
    if (!options.dataDir.empty()) {
        // Output paths stay where the user meant them; the demo's own files are read in DIR.
        char* here = getcwd(nullptr, 0);
        const std::string startFolder = here != nullptr ? here : ".";
        std::free(here);
        options.outDir = fromStartFolder(options.outDir, startFolder);
        options.outFile = fromStartFolder(options.outFile, startFolder);
        options.video = fromStartFolder(options.video, startFolder);
        if (!enterDataFolder(options.dataDir, problem)) {
            status = fail(2, problem);
            return false;
        }
    }
    return true;
}

// Everything that can be checked without the demo, before the long start-up: 0, or the status to
// end with.
int checkBeforeStartup(const CaptureOptions& options) {
    const std::vector<std::string> missing = missingDataFiles(".", startupDataFiles());
    if (!missing.empty()) {
        return fail(2, "missing data file " + missing.front() +
                           " (start velkra-capture in the demo's data folder)");
    }
    std::string problem;
    if (!options.outDir.empty() && !prepareOutDir(options.outDir, problem)) {
        return fail(2, problem);
    }
    if (!options.outFile.empty() && !checkOutputFileFolder(options.outFile, problem)) {
        return fail(2, problem);
    }
    if (!options.video.empty()) {
        if (!checkOutputFileFolder(options.video, problem)) {
            return fail(2, problem);
        }
        if (!programAvailable("ffmpeg")) {
            return fail(1, "ffmpeg is needed for --video but was not found (tools/deps.sh run installs it)");
        }
    }
    return 0;
}

// The demo's start-up on the headless display at the capture's size, with no audio device: the
// capture's clock is the frame counter and it plays nothing (closing a device waits for its
// thread's current buffer). Failures come in the order display, music, --start, shaders.
StartupSettings captureStartup(const CaptureOptions& options, double& musicLength) {
    // No sound card needed: the window brings up SDL's audio too, and the dummy driver keeps it
    // from probing sound hardware, slow and noisy on standard error where there is none. It is
    // chosen before that, over anything the environment says.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    // SDL would turn SIGINT and SIGTERM into a quit event, which nothing here reads: the signal
    // would be lost. Until the frame loop they end the capture as they do any program, and then
    // the capture's own handler takes them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    StartupSettings settings;
    settings.backend = DisplayBackend::Headless;
    settings.device = Player::Device::Closed;
    settings.windowOpened = [&options](Window& window) {
        if (options.width == 0) {
            return;
        }
        // Asked of the GL before anything is made at that size, so a size it cannot take is a bad
        // option, not a failure halfway through the start-up.
        int maxWidth = 0;
        int maxHeight = 0;
        window.getPictureSizeLimit(maxWidth, maxHeight);
        if (options.width > maxWidth || options.height > maxHeight) {
            throw CaptureEnd{fail(2, "--size " + std::to_string(options.width) + "x" +
                                         std::to_string(options.height) +
                                         " is larger than this renderer can draw (at most " +
                                         std::to_string(maxWidth) + "x" + std::to_string(maxHeight) + ")")};
        }
        window.setPictureSize(options.width, options.height);
    };
    settings.musicReady = [&options, &musicLength](const Player& player) {
        musicLength = static_cast<double>(player.getSampleCount()) / player.getSampleRate();
        if (options.start >= musicLength) {
            throw CaptureEnd{fail(2, std::string(options.at ? "--at " : "--start ") + seconds(options.start) +
                                         " is not before the end of the music (" + seconds(musicLength) +
                                         " s)")};
        }
    };
    return settings;
}

// Renders the run's frames on the capture's clock and hands each to the writer, until the last, a
// signal or a problem of the writer's, which it returns.
std::string renderFrames(const CaptureOptions& options, Startup& startup, const FrameRun& run, FrameWriter& writer) {
    const Window& window = startup.getWindow();
    std::string problem;
    // The read-back rows are packed: RGBA pixels make every row a multiple of 4 bytes anyway.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int k = run.begin; k < run.end && interruption == 0; ++k) {
        startup.getDemo().updateAt(static_cast<float>(captureFrameTime(options.start, k, options.fps)));
        // The noise of this frame in a capture of the whole music: the composition made one block
        // when it was built and one per frame since.
        g_seed = noiseSeedAfter(static_cast<uint64_t>(run.number + (k - run.begin)) + 1);
        startup.getComposition().render();
        std::vector<uint8_t>* rgba = writer.bufferFor(k - run.begin, problem);
        if (rgba == nullptr) {
            break;
        }
        // render() leaves the window's picture bound (the screen at 960 x 540, the offscreen target
        // of another --size), which is what is read; the read waits for the drawing.
        glReadPixels(0, 0, window.getWidth(), window.getHeight(), GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
        writer.handOver(k - run.begin);
    }
    return problem;
}

// The capture's end once the writer is done: the video under its own name, or nothing where a
// signal or a problem cut it short.
int concludeCapture(const CaptureOptions& options, VideoEncoder& encoder, PartialVideo& partial,
                    std::string problem, int frames, const ProgressMeter& progress) {
    const bool video = !options.video.empty();
    // The signal comes first: ffmpeg may have had it too, and stopped reading before the loop did.
    if (interruption == 0 && problem.empty() && video && !encoder.finish(problem, &interruption) &&
        interruption == 0) {
        partial.discard();
        return fail(1, problem);
    }
    const int signal = interruption;
    if (signal != 0 || !problem.empty()) {
        if (video) {
            // Ends the encoder if it still runs and removes what it wrote.
            encoder.kill();
            std::string ignored;
            encoder.finish(ignored);
            partial.discard();
        }
        if (signal == 0) {
            return fail(1, problem);
        }
        return fail(128 + signal,
                    std::string("interrupted by ") + signalName(signal) + (video ? "; no video written" : ""));
    }
    if (video && !partial.commit(problem)) {
        return fail(1, problem);
    }
    std::printf("velkra-capture: %s\n", formatSummary(frames, progress.getSeconds()).c_str());
    return 0;
}

// Renders and writes the frames: the video is encoded under a temporary name and takes its own only
// once ffmpeg has finished it, so a capture that ends early leaves no cut video where the whole one
// is expected, and an older video of that name stays as it was.
int writeCapture(const CaptureOptions& options, Startup& startup, double duration) {
    const int all = captureFrameCount(duration, options.fps);
    const FrameRun run = planFrames(options.start, options.fps, all, options.part, options.parts);
    const int frames = run.end - run.begin;
    if (frames <= 0) {
        return fail(2, "--part " + std::to_string(options.part) + "/" + std::to_string(options.parts) +
                           " has no frames: the capture has only " + std::to_string(all));
    }
    ProgressMeter progress(frames, isatty(2) == 1, stderr);
    const Window& window = startup.getWindow();
    const bool video = !options.video.empty();
    PartialVideo partial; // before the encoder, which is done with the file before the file goes
    VideoEncoder encoder;
    // Its buffers are made here, where running out of memory is caught, before anything is written.
    FrameWriter writer(window.getWidth(), window.getHeight(),
                       FrameTargets{options.outDir, options.outFile, video ? &encoder : nullptr, run.number}, progress,
                       interruption);
    // Until here a signal ends the capture at once, before anything is written. From here on it
    // stops the frame loop, so that what is left behind is whole: the frames written so far and no
    // video, whose encoder is ended and waited for.
    catchInterruptions();
    std::string problem;
    // A part's video is a segment of the whole: the music goes over the joined whole, once.
    const std::string music = options.parts > 0 ? "" : "music.ogg";
    if (video && (!partial.create(options.video, problem) ||
                  !encoder.start(ffmpegArguments(options.video, partial.getPath(), music, options.start,
                                                 duration, options.fps, window.getWidth(), window.getHeight()),
                                 problem, true))) {
        return fail(1, problem);
    }
    problem = renderFrames(options, startup, run, writer);
    if (interruption != 0 && video) {
        // A write to ffmpeg blocked on a full pipe returns; the video is not wanted any more.
        encoder.kill();
    }
    const std::string writeProblem = writer.finish();
    progress.finish();
    return concludeCapture(options, encoder, partial, problem.empty() ? writeProblem : problem, frames, progress);
}

int capture(int argc, char** argv) {
    CaptureOptions options;
    int status = 0;
    if (!readOptions(argc, argv, options, status)) {
        return status;
    }
    status = checkBeforeStartup(options);
    if (status != 0) {
        return status;
    }
    try {
        double musicLength = 0.0;
        Startup startup(captureStartup(options, musicLength));
        const double duration = options.duration > 0.0 ? options.duration : musicLength - options.start;
        return writeCapture(options, startup, duration);
    } catch (const CaptureEnd& end) {
        return end.status;
    }
}

} // namespace

int main(int argc, char** argv) {
    // A large --size asks for several frames' worth of memory at once; running out ends the
    // capture with a message, not an abort.
    try {
        return capture(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail(1, "out of memory (a smaller --size needs less)");
    }
}
