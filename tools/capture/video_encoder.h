// The video file of a capture: ffmpeg started as a child process with an argument vector (never
// through a shell), raw RGB frames written to its standard input, the music read by ffmpeg itself
// from the same span of the music file. Encoder messages go to the tool's standard error. The
// encoder runs in a process group of its own, which kill ends whole, and dies with the thread that
// started it (the kernel sends it SIGKILL), so that no capture, however it ends, leaves an encoder
// behind. start, finish and kill belong to that one thread; write to any one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <string>
#include <thread>
#include <sys/types.h>
#include <vector>

// ffmpeg's argument vector (argv[0] "ffmpeg") for a video of width x height RGB frames at fps
// frames per second, with the music from start for duration seconds, written to the file output
// (which must not exist yet); with no music (""), the video alone, a segment of a longer one. The
// container and codecs follow the final name video's extension: .mp4 H.264 (yuv420p) and AAC, .webm
// VP9 and Opus, given with -f, for output's name says nothing. Both paths go through the file
// protocol, so no name can read as an option, a protocol or a device.
std::vector<std::string> ffmpegArguments(const std::string& video, const std::string& output,
                                         const std::string& music, double start, double duration, int fps,
                                         int width, int height);

// True when an executable of that name is found along PATH (or at that path, when it has a '/').
bool programAvailable(const std::string& program);

class VideoEncoder {
  public:
    VideoEncoder() = default;
    ~VideoEncoder(); // an encoder still running gets the end of its input and is waited for
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Starts the program of argv[0] with its standard input on a pipe; false with a one-line
    // problem when it cannot be started. With errorsOnly, the program prints nothing but errors
    // (ffmpeg at -loglevel error): what it prints still reaches standard error, and makes finish
    // fail even after an exit status of 0, which ffmpeg gives when only its last write failed.
    bool start(const std::vector<std::string>& argv, std::string& error, bool errorsOnly = false);
    // Hands bytes to the encoder; false with a problem when it no longer reads them.
    bool write(const uint8_t* data, size_t size, std::string& error);
    // Ends the input and waits; false with a problem unless the encoder exited with status 0 (and,
    // with errorsOnly, printed nothing). Once *stop (when given) is nonzero, as a signal handler
    // sets it, the wait does not go on for an encoder that ignores the end of its input: it is
    // killed.
    bool finish(std::string& error, const std::atomic<int>* stop = nullptr);
    // Ends the encoder and everything it started at once (SIGKILL to its process group) when its
    // output is no longer wanted; a write blocked on a full pipe in another thread then returns.
    // finish still closes the input and reaps it.
    void kill();

  private:
    void relayErrors(int from); // copies the encoder's standard error to ours on the relay thread

    std::string program; // argv[0], for messages
    pid_t pid = -1;
    int input = -1; // write end of the encoder's standard input
    std::thread relay;                 // errorsOnly: copies the encoder's standard error to ours
    std::atomic<bool> printed{false};  // the encoder printed an error
};
