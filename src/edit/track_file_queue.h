// Writes edit mode's files away from the frame loop. The main thread queues each track file's
// bytes (or its removal) in batches, and the script's own writes (a save, a recovery copy) as tasks;
// one worker thread runs them all in the order queued, each file through the atomic writer, and
// leaves alone a file that already holds its bytes. A track file queued again before its turn is
// written once, with the newest bytes. Results come back through poll(), batch by batch. Any thread
// may queue and poll; the worker touches only the files, the tasks' own results and this queue.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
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
        int written = 0; // files whose bytes changed on disk
        int removed = 0;
        std::string error;                // the first failure, "" when none
        // Every file that could not be written or removed, with why ("cannot write F: reason").
        std::vector<std::pair<std::string, std::string>> failed;
    };

    TrackFileQueue();
    ~TrackFileQueue(); // writes what is queued, then ends the worker
    TrackFileQueue(const TrackFileQueue&) = delete;
    TrackFileQueue& operator=(const TrackFileQueue&) = delete;

    int push(std::vector<Job> jobs); // the batch's number, from 1 up
    // A batch of one task, run in turn with the files; what it returns is the batch's error.
    int pushTask(std::function<std::string()> task);
    std::vector<BatchResult> poll(); // batches finished since the last call, in order
    void waitIdle();                 // until every queued job is done

  private:
    struct Pending {
        Job job;
        std::function<std::string()> task;
        int batch;
    };
    int openBatch();       // with the mutex held
    void work();
    void finishBatches();  // with the mutex held
    void done(int batch, bool changed, bool removal, const std::string& path, const std::string& error);

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::list<Pending> queue;
    // The queued job of each track file, so that a newer one replaces it without a search.
    std::unordered_map<std::string, std::list<Pending>::iterator> queuedPaths;
    std::vector<BatchResult> open;     // batches with jobs still queued or running, in order
    std::vector<BatchResult> finished; // for poll
    std::vector<int> remaining;        // per open batch: jobs not yet done
    int firstOpen = 1;                 // the number of open.front()
    int nextBatch = 1;
    bool busy = false;
    bool stopping = false;
    std::thread worker;
};
