#include "frame_writer.h"

#include "frame_file.h"
#include "progress_meter.h"
#include "video_encoder.h"

#include <chrono>
#include <new>
#include <utility>

FrameWriter::FrameWriter(int width, int height, FrameTargets targets, ProgressMeter& progress,
                         const std::atomic<int>& interruption)
    : width(width), height(height), targets(std::move(targets)), progress(progress),
      interruption(interruption), rgb(static_cast<size_t>(width) * height * 3) {
    for (Slot& slot : slots) {
        slot.rgba.resize(static_cast<size_t>(width) * height * 4);
    }
    thread = std::thread([this] { run(); });
}

FrameWriter::~FrameWriter() { finish(); }

void FrameWriter::run() {
    try {
        writeFrames();
    } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> hold(lock);
        writeProblem = "out of memory while writing a frame (a smaller --size needs less)";
        changed.notify_all();
    }
}

void FrameWriter::writeFrames() {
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
        const bool written = writeOne(k, problem);
        std::lock_guard<std::mutex> hold(lock);
        if (!written) {
            writeProblem = problem;
            changed.notify_all();
            return;
        }
        progress.frameDone();
    }
}

bool FrameWriter::writeOne(int frame, std::string& problem) {
    if (!targets.outDir.empty() || !targets.outFile.empty()) {
        // One frame of one moment (--at) goes to its own file name.
        const std::string path = targets.outFile.empty() ? framePath(targets.outDir, targets.firstNumber + frame) : targets.outFile;
        if (!writeFramePng(path, rgb, width, height, problem)) {
            return false;
        }
    }
    return targets.video == nullptr || targets.video->write(rgb.data(), rgb.size(), problem);
}

void FrameWriter::waitUntil(std::unique_lock<std::mutex>& hold, const std::function<bool()>& done) {
    // A signal handler can only set the flag, never wake a waiting thread: the flag is looked at
    // every few milliseconds instead, so a writer stuck on an encoder that stopped reading does not
    // keep the main thread waiting.
    while (!done() && interruption == 0) {
        changed.wait_for(hold, std::chrono::milliseconds(20));
    }
}

std::vector<uint8_t>* FrameWriter::bufferFor(int frame, std::string& problem) {
    Slot& slot = slots[frame % 2];
    std::unique_lock<std::mutex> hold(lock);
    waitUntil(hold, [&] { return slot.frame == -1 || !writeProblem.empty(); });
    if (!writeProblem.empty() || slot.frame != -1) {
        problem = writeProblem.empty() ? "interrupted" : writeProblem;
        return nullptr;
    }
    return &slot.rgba;
}

void FrameWriter::handOver(int frame) {
    {
        std::lock_guard<std::mutex> hold(lock);
        slots[frame % 2].frame = frame;
    }
    changed.notify_all();
}

std::string FrameWriter::finish() {
    if (!thread.joinable()) {
        return writeProblem;
    }
    {
        std::unique_lock<std::mutex> hold(lock);
        waitUntil(hold, [&] { return (slots[0].frame == -1 && slots[1].frame == -1) || !writeProblem.empty(); });
        ended = true;
    }
    changed.notify_all();
    if (interruption != 0 && targets.video != nullptr) {
        // The writer may be blocked handing a frame to an encoder that reads no more; ending the
        // encoder ends that write.
        targets.video->kill();
    }
    thread.join();
    return writeProblem;
}
