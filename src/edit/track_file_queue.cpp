#include "track_file_queue.h"

#include "file_reader.h"
#include "file_writer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Larger than any track file the demo reads: a bigger file is simply rewritten.
constexpr size_t MAX_COMPARED_BYTES = size_t{64} << 20;

} // namespace

TrackFileQueue::TrackFileQueue() : worker([this] { work(); }) {}

TrackFileQueue::~TrackFileQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    worker.join();
}

int TrackFileQueue::openBatch() {
    // Batches are numbered in order and open ones sit in order, so a batch's place is its number
    // less the first open one's: constant work per job however long the queue.
    const int batch = nextBatch++;
    if (open.empty()) {
        firstOpen = batch;
    }
    open.push_back(BatchResult{batch, 0, 0, "", {}});
    remaining.push_back(0);
    return batch;
}

int TrackFileQueue::push(std::vector<Job> jobs) {
    std::lock_guard<std::mutex> lock(mutex);
    const int batch = openBatch();
    for (Job& job : jobs) {
        // A queued job for the same file gives way: only the newest bytes are worth writing. Its
        // batch still counts it as done.
        const auto queued = queuedPaths.find(job.path);
        if (queued != queuedPaths.end()) {
            remaining[static_cast<size_t>(queued->second->batch - firstOpen)]--;
            queue.erase(queued->second);
            queuedPaths.erase(queued);
        }
        const std::string path = job.path;
        queue.push_back(Pending{std::move(job), nullptr, batch});
        queuedPaths[path] = std::prev(queue.end());
        remaining.back()++;
    }
    finishBatches();
    wake.notify_all();
    return batch;
}

int TrackFileQueue::pushTask(std::function<std::string()> task) {
    std::lock_guard<std::mutex> lock(mutex);
    const int batch = openBatch();
    queue.push_back(Pending{Job{}, std::move(task), batch});
    remaining.back()++;
    wake.notify_all();
    return batch;
}

void TrackFileQueue::finishBatches() {
    // In order: a batch whose jobs were all taken over by later ones is done once those before it are.
    while (!open.empty() && remaining.front() == 0) {
        finished.push_back(std::move(open.front()));
        open.erase(open.begin());
        remaining.erase(remaining.begin());
        firstOpen++;
    }
}

std::vector<TrackFileQueue::BatchResult> TrackFileQueue::poll() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<BatchResult> done;
    done.swap(finished);
    return done;
}

void TrackFileQueue::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return queue.empty() && !busy; });
}

void TrackFileQueue::done(int batch, bool changed, bool removal, const std::string& path,
                          const std::string& error) {
    BatchResult& result = open[static_cast<size_t>(batch - firstOpen)];
    if (changed) {
        (removal ? result.removed : result.written)++;
    }
    if (!error.empty()) {
        if (result.error.empty()) {
            result.error = error;
        }
        if (!path.empty()) {
            result.failed.emplace_back(path, error);
        }
    }
    remaining[static_cast<size_t>(batch - firstOpen)]--;
}

void TrackFileQueue::work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) {
            return; // stopping, and everything written
        }
        Pending next = std::move(queue.front());
        queue.pop_front();
        if (!next.task) {
            queuedPaths.erase(next.job.path);
        }
        busy = true;
        lock.unlock();

        bool changed = false;
        std::string error;
        if (next.task) {
            error = next.task();
        } else if (next.job.remove) {
            if (unlink(next.job.path.c_str()) == 0) {
                changed = true;
            } else if (errno != ENOENT) {
                error = "cannot remove " + next.job.path + ": " + std::strerror(errno);
            }
        } else {
            std::string old, why;
            const bool same =
                readWholeFile(next.job.path, old, why, MAX_COMPARED_BYTES) && old == next.job.bytes;
            if (!same) {
                changed = writeFileAtomically(next.job.path, next.job.bytes, error);
            }
        }

        lock.lock();
        busy = false;
        done(next.batch, changed, next.job.remove, next.task ? "" : next.job.path, error);
        finishBatches();
        if (queue.empty()) {
            idle.notify_all();
        }
    }
}
