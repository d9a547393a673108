#include "cloud_worker.h"

#include "clouds.h"

#include <system_error>

CloudWorker::CloudWorker(int width, int height)
    : width(width), height(height),
      data(std::make_unique<unsigned char[]>(static_cast<size_t>(width) * height)) {
    // On one core a second thread only adds the hand-over to the same work.
    if (std::thread::hardware_concurrency() == 1) {
        return;
    }
    try {
        thread = std::thread(&CloudWorker::run, this);
    } catch (const std::system_error&) {
        // No thread to be had: take computes on the caller's thread, which gives the same bytes,
        // only later.
    }
}

CloudWorker::~CloudWorker() {
    if (!thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    wake.notify_one();
    thread.join();
}

void CloudWorker::compute(const CloudInputs& in) {
    computeClouds(in.time, in.cloudsX, in.cloudsZ, in.gain, in.mult, width, height, data.get());
}

void CloudWorker::start(const CloudInputs& inputs) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        pending = inputs;
        requested = true;
    }
    if (thread.joinable()) {
        wake.notify_one();
    }
}

const unsigned char* CloudWorker::take() {
    if (!thread.joinable()) {
        if (requested) {
            requested = false;
            compute(pending);
        }
        return data.get();
    }
    std::unique_lock<std::mutex> lock(mutex);
    // The worker clears requested when it picks a request up and busy when the bytes are written.
    finished.wait(lock, [this] { return !requested && !busy; });
    return data.get();
}

void CloudWorker::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return requested || quit; });
        if (quit) {
            return;
        }
        const CloudInputs inputs = pending;
        requested = false;
        busy = true;
        lock.unlock();
        compute(inputs);
        lock.lock();
        busy = false;
        // A start that came while computing is picked up at the top of the loop before take can
        // return, so take always sees the bytes of the latest start.
        if (!requested) {
            finished.notify_one();
        }
    }
}
