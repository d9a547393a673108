// velkra-capture: renders the demo from the data folder it is started in, without a display or an
// audio device, one frame every 1/fps s of music time, through the same Demo, scenes and frame
// composition as the live program; the frames go to PNG files, to ffmpeg, or nowhere (--null).
// Exit status: 0 done, 1 a fatal error (the demo's own through die), 2 a bad option or data file,
// 130 and 143 interrupted by SIGINT and SIGTERM (as shells report them), leaving no video and no
// half-written frame behind.
#include "capture_options.h"
#include "command_line.h"
#include "composition.h"
#include "track_drift.h"
#include "demo.h"
#include "display_host.h"
#include "frame_file.h"
#include "music_load.h"
#include "progress_meter.h"
#include "video_encoder.h"
#include "window.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int fail(int status, const std::string& problem) {
    std::fprintf(stderr, "velkra-capture: %s\n", problem.c_str());
    return status;
}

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
    for (const int signal : {SIGINT, SIGTERM}) {
        // A signal ignored from the start stays ignored: a shell starts background jobs with
        // SIGINT ignored, so that Ctrl-C meant for the foreground does not end them.
        struct sigaction before = {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

int capture(int argc, char** argv);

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

namespace {

int capture(int argc, char** argv) {
    CaptureOptions options;
    std::string problem;
    if (!parseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc), options, problem)) {
        return fail(2, problem);
    }
    if (options.help) {
        std::fputs(CAPTURE_USAGE, stdout);
        return 0;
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
            return fail(2, problem);
        }
    }
    // Everything that can be checked without the demo is checked before the long start-up.
    const std::vector<std::string> missing = missingDataFiles(".");
    if (!missing.empty()) {
        return fail(2, "missing data file " + missing.front() +
                           " (start velkra-capture in the demo's data folder)");
    }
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

    // No sound card needed: the window brings up SDL's audio too, and the dummy driver keeps it
    // from probing sound hardware, slow and noisy on standard error where there is none. It is
    // chosen before that, over anything the environment says.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    // SDL would turn SIGINT and SIGTERM into a quit event, which nothing here reads: the signal
    // would be lost. Until the frame loop they end the capture as they do any program, and then
    // the capture's own handler takes them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The music is read, decoded and analysed on worker threads while this thread starts the
    // display and builds the shaders; failures are reported in the order display, music, --start,
    // shaders.
    MusicLoad load("music.ogg");
    Window window(DisplayBackend::Headless);
    if (options.width > 0) {
        // Asked of the GL before anything is made at that size, so a size it cannot take is a bad
        // option, not a failure halfway through the start-up.
        int maxWidth = 0;
        int maxHeight = 0;
        window.getPictureSizeLimit(maxWidth, maxHeight);
        if (options.width > maxWidth || options.height > maxHeight) {
            return fail(2, "--size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                               " is larger than this renderer can draw (at most " + std::to_string(maxWidth) +
                               "x" + std::to_string(maxHeight) + ")");
        }
        window.setPictureSize(options.width, options.height);
    }
    Demo demo(window, load);
    double musicLength = 0.0;
    std::unique_ptr<Composition> built = buildComposition(window, demo, [&] {
        // The capture's clock is the frame counter and it plays nothing: no audio device is
        // opened (closing one waits for its thread's current buffer).
        demo.startMusic(0.0f, Player::Device::Closed);
        const Player& player = demo.getPlayer();
        musicLength = static_cast<double>(player.getSampleCount()) / player.getSampleRate();
        if (options.start >= musicLength) {
            std::exit(fail(2, std::string(options.at ? "--at " : "--start ") + seconds(options.start) +
                                  " is not before the end of the music (" + seconds(musicLength) + " s)"));
        }
    });
    Composition& composition = *built;
    const double duration = options.duration > 0.0 ? options.duration : musicLength - options.start;
    const int frames = captureFrameCount(duration, options.fps);

    for (const std::string& warning : scriptDriftWarnings(".")) {
        std::cerr << warning << std::endl;
    }

    ProgressMeter progress(frames, isatty(2) == 1, stderr);
    const int width = window.getWidth();
    const int height = window.getHeight();
    // Rendering and writing overlap: while the main thread renders and reads back frame k + 1, the
    // writer flips frame k and hands it to the PNG file or ffmpeg. Two read-back buffers take
    // turns; each goes back to the main thread once its frame is written. Nothing is allocated per
    // frame.
    struct Slot {
        std::vector<uint8_t> rgba;
        int frame = -1; // -1: free for the main thread
    };
    Slot slots[2];
    for (Slot& slot : slots) {
        slot.rgba.resize(static_cast<size_t>(width) * height * 4);
    }
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;         // no more frames will come
    std::string writeProblem;   // set by the writer when it stops on an error
    // The writer's buffer is made here, where running out of memory is caught.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);

    // Until here a signal ends the capture at once, before anything is written. From here on it
    // stops the frame loop, so that what is left behind is whole: the frames written so far and no
    // video, whose encoder is ended and waited for.
    catchInterruptions();
    // The video is encoded under a temporary name and takes its own only once ffmpeg has finished
    // it: a capture that ends early leaves no cut video where the whole one is expected, and an
    // older video of that name stays as it was.
    const std::string partialVideo = options.video.empty() ? "" : partialVideoPath(options.video);
    VideoEncoder encoder;
    if (!options.video.empty() &&
        !encoder.start(ffmpegArguments(options.video, "music.ogg", options.start, duration, options.fps,
                                       window.getWidth(), window.getHeight()),
                       problem, true)) {
        return fail(1, problem);
    }
    // Ends the encoder if it still runs and removes what it wrote.
    const auto discardVideo = [&] {
        if (!options.video.empty()) {
            encoder.kill();
            std::string ignored;
            encoder.finish(ignored);
            std::remove(partialVideo.c_str());
        }
    };

    const auto writeFrames = [&] {
        for (int k = 0;; ++k) {
            Slot& slot = slots[k % 2];
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return slot.frame == k || ended; });
                if (slot.frame != k) {
                    return;
                }
                if (interruption != 0) {
                    // Stops the main thread's wait for this slot too; the signal's own message
                    // replaces this one.
                    writeProblem = "interrupted";
                    changed.notify_all();
                    return;
                }
            }
            flipToRgb(slot.rgba, width, height, rgb);
            {
                // The read-back bytes are copied out: the main thread may fill the slot again.
                std::lock_guard<std::mutex> hold(lock);
                slot.frame = -1;
            }
            changed.notify_all();
            std::string problem;
            if (!options.outDir.empty() || !options.outFile.empty()) {
                // One frame of one moment (--at) goes to its own file name.
                const std::string path = options.outFile.empty() ? framePath(options.outDir, k) : options.outFile;
                writeFramePng(path, rgb, width, height, problem);
            }
            if (problem.empty() && !options.video.empty()) {
                encoder.write(rgb.data(), rgb.size(), problem);
            }
            std::lock_guard<std::mutex> hold(lock);
            if (!problem.empty()) {
                writeProblem = problem;
                changed.notify_all();
                return;
            }
            progress.frameDone();
        }
    };
    std::thread writer([&] {
        try {
            writeFrames();
        } catch (const std::bad_alloc&) {
            std::lock_guard<std::mutex> hold(lock);
            writeProblem = "out of memory while writing a frame (a smaller --size needs less)";
            changed.notify_all();
        }
    });
    // The read-back rows are packed: RGBA pixels make every row a multiple of 4 bytes anyway.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int k = 0; k < frames && problem.empty() && interruption == 0; ++k) {
        demo.updateAt(static_cast<float>(captureFrameTime(options.start, k, options.fps)));
        composition.render();
        Slot& slot = slots[k % 2];
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return slot.frame == -1 || !writeProblem.empty(); });
            problem = writeProblem;
        }
        if (!problem.empty()) {
            break;
        }
        // render() leaves the window's picture bound (the screen at 960 x 540, the offscreen target
        // of another --size), which is what is read; the read waits for the drawing.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, slot.rgba.data());
        {
            std::lock_guard<std::mutex> hold(lock);
            slot.frame = k;
        }
        changed.notify_all();
    }
    if (interruption != 0 && !options.video.empty()) {
        // A write to ffmpeg blocked on a full pipe returns; the video is not wanted any more.
        encoder.kill();
    }
    {
        std::unique_lock<std::mutex> hold(lock);
        // The writer finishes the frames it was given before it sees the end; when interrupted, it
        // finishes only the frame in hand.
        changed.wait(hold, [&] {
            return (slots[0].frame == -1 && slots[1].frame == -1) || !writeProblem.empty() || interruption != 0;
        });
        ended = true;
    }
    changed.notify_all();
    writer.join();
    progress.finish();
    if (problem.empty()) {
        problem = writeProblem;
    }
    // The signal comes first: ffmpeg may have had it too, and stopped reading before the loop did.
    if (interruption == 0 && problem.empty() && !options.video.empty() && !encoder.finish(problem)) {
        std::remove(partialVideo.c_str());
        return fail(1, problem);
    }
    const int signal = interruption;
    if (signal != 0) {
        discardVideo();
        return fail(128 + signal, std::string("interrupted by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                      (options.video.empty() ? "" : "; no video written"));
    }
    if (!problem.empty()) {
        discardVideo();
        return fail(1, problem);
    }
    if (!options.video.empty() && std::rename(partialVideo.c_str(), options.video.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(partialVideo.c_str());
        return fail(1, "cannot write " + options.video + ": " + reason);
    }
    std::printf("velkra-capture: %s\n", formatSummary(frames, progress.getSeconds()).c_str());
    return 0;
}

} // namespace
