// The capture's writer: while the main thread renders and reads back frame k + 1, a thread of its
// own flips frame k and hands it to the PNG files, to the video encoder, or to both. Two read-back
// buffers take turns; each goes back to the main thread once its frame is copied out. Nothing is
// allocated per frame. No GL here: the main thread reads the pixels into the buffer it is given.
// The constructor, the buffer hand-over and finish belong to the main thread; a signal stops the
// writer through the flag it is given, which it reads once per frame, and wakes the main thread's
// waits within milliseconds; finish then ends the encoder, should the writer be stuck on it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ProgressMeter;
class VideoEncoder;

struct FrameTargets {
    std::string outDir;             // frame_NNNNN.png files in this folder, when not empty
    std::string outFile;            // or every frame to this one file (one moment, --at)
    VideoEncoder* video = nullptr;  // and raw RGB to this encoder, when given
    int firstNumber = 0;            // the file number of the first frame (its frame in the whole)
};

class FrameWriter {
  public:
    // Makes the buffers (running out of memory throws here, on the main thread) and starts the
    // thread. progress is told of every frame written; interruption is nonzero once a signal asked
    // the capture to stop.
    FrameWriter(int width, int height, FrameTargets targets, ProgressMeter& progress,
                const std::atomic<int>& interruption);
    ~FrameWriter(); // finish, when not called
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // The RGBA buffer (width * height * 4 bytes, GL's rows) for frame k, once the writer is done
    // with what it held; nullptr when the writer stopped, with its problem, or a signal came.
    std::vector<uint8_t>* bufferFor(int frame, std::string& problem);
    // Frame k is in its buffer: the writer takes it. Frames are handed in order, from 0.
    void handOver(int frame);
    // Waits until every frame handed over is written (when interrupted, only the one in hand, and
    // the encoder is killed first), ends the thread and returns "" or the problem the writer
    // stopped on.
    std::string finish();

  private:
    struct Slot {
        std::vector<uint8_t> rgba;
        int frame = -1; // -1: free for the main thread
    };

    void run();
    // Waits on changed until done holds or a signal asked the capture to stop.
    void waitUntil(std::unique_lock<std::mutex>& hold, const std::function<bool()>& done);
    void writeFrames();
    bool writeOne(int frame, std::string& problem);

    int width;
    int height;
    FrameTargets targets;
    ProgressMeter& progress;
    const std::atomic<int>& interruption;
    Slot slots[2];
    std::vector<uint8_t> rgb; // the writer's own copy, flipped
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;       // no more frames will come
    std::string writeProblem; // set by the writer when it stops on an error
    std::thread thread;       // last: it starts once everything above exists
};
