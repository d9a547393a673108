/*
 * Moves file writes and removals onto one worker thread and reports them back by batch. A push
 * adds jobs to a shared queue and opens a batch with a count of jobs outstanding; the worker takes
 * jobs from the front, does the disk work without the lock, then books the outcome on the job's
 * batch. A batch whose count reaches zero moves to the finished list, which poll empties. One
 * mutex guards all of this shared state.
 */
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

// The flag is set under the mutex so the worker cannot miss it between testing its condition and
// going to sleep. The join lasts until the queue has been drained.
TrackFileQueue::~TrackFileQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    worker.join();
}

int TrackFileQueue::push(std::vector<Job> jobs) {
    std::lock_guard<std::mutex> lock(mutex);
    const int batch = nextBatch++;
    open.push_back(BatchResult{batch, 0, 0, ""});
    remaining.push_back(0);
    for (Job& job : jobs) {
        // A queued job for the same file gives way: only the newest bytes are worth writing. Its
        // batch still counts it as done.
        for (auto at = queue.begin(); at != queue.end(); ++at) {
            // At most one queued job exists per path, so the search stops at the first match.
            // Example: batch 1 queues a and b, then batch 2 queues a before its turn; batch 1
            // drops from 2 outstanding to 1 and batch 2 has 1. A job the worker has already taken
            // is not found here, and the new one runs after it.
            if (at->job.path == job.path) {
                for (size_t b = 0; b < open.size(); b++) {
                    if (open[b].batch == at->batch) {
                        remaining[b]--;
                    }
                }
                queue.erase(at);
                break;
            }
        }
        queue.push_back(Pending{std::move(job), batch});
        remaining.back()++;
    }
    // Needed for an empty batch, or one whose last job was just replaced: the worker may have
    // nothing left that would finish it.
    finishBatches();
    wake.notify_all();
    return batch;
}

// open and remaining are matched by index, so both must lose the same entry together.
void TrackFileQueue::finishBatches() {
    // In order: a batch whose jobs were all taken over by later ones is done once those before it are.
    while (!open.empty() && remaining.front() == 0) {
        finished.push_back(open.front());
        open.erase(open.begin());
        remaining.erase(remaining.begin());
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
    // An empty queue is not enough, since the last job leaves it before its file is written; busy
    // covers that gap.
    idle.wait(lock, [this] { return queue.empty() && !busy; });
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
        // Set before the lock is released, or waitIdle could see an empty queue and return during
        // the write.
        busy = true;
        lock.unlock();

        bool changed = false;
        std::string error;
        if (next.job.remove) {
            if (unlink(next.job.path.c_str()) == 0) {
                // A file that is already gone counts as success but not as a removal.
                changed = true;
            } else if (errno != ENOENT) {
                error = "cannot remove " + next.job.path + ": " + std::strerror(errno);
            }
        } else {
            std::string old, why;
            // A failed read, such as for a missing file, also counts as different and leads to a
            // write.
            const bool same =
                readWholeFile(next.job.path, old, why, MAX_COMPARED_BYTES) && old == next.job.bytes;
            if (!same) {
                changed = writeFileAtomically(next.job.path, next.job.bytes, error);
            }
        }

        lock.lock();
        busy = false;
        for (size_t b = 0; b < open.size(); b++) {
            if (open[b].batch != next.batch) {
                continue;
            }
            if (changed) {
                (next.job.remove ? open[b].removed : open[b].written)++;
            }
            // Later failures in the batch do not replace the first one.
            if (open[b].error.empty()) {
                open[b].error = error;
            }
            remaining[b]--;
        }
        // Runs before the idle signal, so a caller back from waitIdle finds the results ready for
        // poll.
        finishBatches();
        if (queue.empty()) {
            idle.notify_all();
        }
    }
}
