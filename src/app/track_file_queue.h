// Writes track files away from the frame loop. The main thread queues each file's bytes (or its
// removal) in batches; one worker thread writes them in order, each through the atomic writer, and
// leaves alone a file that already holds those bytes. A file queued again before its turn is written
// once, with the newest bytes. Results come back through poll(), batch by batch. Any thread may
// queue and poll; the worker touches only the files and this queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TrackFileQueue {
  public:
    struct Job {
        std::string path;
        std::string bytes;
        bool remove = false; // the file is removed; bytes unused
    };
    struct BatchResult {
        int batch = 0;
        int written = 0;   // files whose bytes changed on disk
        int removed = 0;
        std::string error; // the first failure, "" when none
    };

    TrackFileQueue();
    ~TrackFileQueue(); // writes what is queued, then ends the worker
    TrackFileQueue(const TrackFileQueue&) = delete;
    TrackFileQueue& operator=(const TrackFileQueue&) = delete;

    int push(std::vector<Job> jobs); // the batch's number, from 1 up
    std::vector<BatchResult> poll(); // batches finished since the last call, in order
    void waitIdle();                 // until every queued job is done

  private:
    struct Pending {
        Job job;
        int batch;
    };
    void work();
    void finishBatches(); // with the mutex held

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<Pending> queue;
    std::vector<BatchResult> open;     // batches with jobs still queued or running, in order
    std::vector<BatchResult> finished; // for poll
    std::vector<int> remaining;        // per open batch: jobs not yet done
    int nextBatch = 1;
    bool busy = false;
    bool stopping = false;
    std::thread worker;
};
