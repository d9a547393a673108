// The sky's cloud bytes computed on a thread of their own: the main thread hands over a frame's
// inputs, goes on with its own work, and takes the bytes when it needs them. One request at a time;
// start and take are called from one thread (the GL thread), the computation runs on the worker.
// Where no thread can be started, or the machine has a single core, take computes in place.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct CloudInputs {
    float time = 0.0f;
    float cloudsX = 0.0f;
    float cloudsZ = 0.0f;
    float gain = 0.0f;
    float mult = 0.0f;
};

class CloudWorker {
  public:
    CloudWorker(int width, int height); // width * height bytes, allocated here and never again
    ~CloudWorker();                     // waits for a running computation, then stops the thread
    CloudWorker(const CloudWorker&) = delete;
    CloudWorker& operator=(const CloudWorker&) = delete;

    // Begins the bytes of these inputs; a request not yet taken is replaced.
    void start(const CloudInputs& inputs);
    // The bytes of the latest start, row after row (byte y * width + x is texel (x, y)), valid until
    // the next start; computed here and now when nothing was started since the last take.
    const unsigned char* take();
    const unsigned char* bytes() const { return data.get(); } // the latest taken bytes
    bool threaded() const { return thread.joinable(); }

  private:
    void run();
    void compute(const CloudInputs& inputs);

    const int width;
    const int height;
    std::unique_ptr<unsigned char[]> data;
    CloudInputs pending;
    bool requested = false; // a start not yet taken
    bool busy = false;      // the worker holds a request and writes the bytes
    bool quit = false;
    std::mutex mutex;
    std::condition_variable wake;     // the worker waits here for a request or the end
    std::condition_variable finished; // take waits here for the worker
    std::thread thread;
};
