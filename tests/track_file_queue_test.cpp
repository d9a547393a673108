// Edit mode's writer of track files and script tasks, on real files in a temporary folder, with its
// worker held by a task of the test's own so that saves pile up as they do behind a slow disk: the
// newest bytes of a file queued twice win, work runs in the order queued, and a failure is told
// for its own file without stopping the rest of its batch.
#include "process.h"
#include "track_file_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <string>
#include <vector>

namespace {

// Holds the queue's worker inside a task until release(), so that what is pushed meanwhile waits.
class HeldWorker {
  public:
    explicit HeldWorker(TrackFileQueue& queue) {
        std::shared_future<void> go = gate.get_future().share();
        queue.pushTask([go] {
            go.wait();
            return std::string();
        });
    }
    ~HeldWorker() { release(); }
    void release() {
        if (!released) {
            released = true;
            gate.set_value();
        }
    }

  private:
    std::promise<void> gate;
    bool released = false;
};

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(TrackFileQueue, TwoQuickSavesLeaveTheNewestBytesAndEveryBatchIsReportedInOrder) {
    TempDir dir;
    const std::string a = dir.file("sync_a.track"), b = dir.file("sync_b.track");
    TrackFileQueue queue;
    HeldWorker held(queue);
    const int first = queue.push({{a, "first a", false}, {b, "first b", false}});
    const int second = queue.push({{a, "second a", false}});
    held.release();
    queue.waitIdle();
    EXPECT_EQ(readFile(a), "second a");
    EXPECT_EQ(readFile(b), "first b");
    std::vector<TrackFileQueue::BatchResult> results = queue.poll();
    ASSERT_EQ(results.size(), 3u) << "the held task's batch and both saves";
    EXPECT_EQ(results[1].batch, first);
    EXPECT_EQ(results[1].written, 1) << "only b was written for the first save";
    EXPECT_EQ(results[2].batch, second);
    EXPECT_EQ(results[2].written, 1);
    EXPECT_TRUE(queue.poll().empty()) << "a batch reported twice";

    // Queued again with the bytes the file already holds: nothing written, nothing failed.
    queue.push({{a, "second a", false}});
    queue.waitIdle();
    results = queue.poll();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].written, 0);
    EXPECT_TRUE(results[0].error.empty());
}

TEST(TrackFileQueue, RemovalsAndTasksKeepTheOrderTheyWereQueuedIn) {
    TempDir dir;
    const std::string a = dir.file("sync_a.track"), b = dir.file("sync_b.track");
    writeFile(b, "old b");
    TrackFileQueue queue;
    HeldWorker held(queue);
    queue.push({{a, "written", false}});
    // A task queued between two batches sees the first one's work done and the second's not yet.
    std::string seenA = "not run", seenB = "not run";
    queue.pushTask([&seenA, &seenB, a, b] {
        seenA = readFile(a);
        seenB = readFile(b);
        return std::string();
    });
    queue.push({{b, "", true}});
    held.release();
    queue.waitIdle();
    EXPECT_EQ(seenA, "written");
    EXPECT_EQ(seenB, "old b");
    EXPECT_FALSE(exists(b));
    const std::vector<TrackFileQueue::BatchResult> results = queue.poll();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[3].removed, 1);

    // A removal queued after a write of the same file, before its turn, wins: the file stays gone.
    HeldWorker again(queue);
    queue.push({{a, "rewritten", false}});
    queue.push({{a, "", true}});
    again.release();
    queue.waitIdle();
    EXPECT_FALSE(exists(a)) << "the older write of a file outlived its removal";
}

TEST(TrackFileQueue, AFailureNamesItsFileAndTheRestOfTheBatchIsStillWritten) {
    TempDir dir;
    const std::string good = dir.file("sync_good.track"), bad = dir.file("gone/sync_bad.track");
    TrackFileQueue queue;
    queue.push({{bad, "bytes", false}, {good, "bytes", false}});
    queue.pushTask([] { return std::string("the task's own failure"); });
    queue.waitIdle();
    EXPECT_EQ(readFile(good), "bytes");
    const std::vector<TrackFileQueue::BatchResult> results = queue.poll();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].written, 1);
    ASSERT_EQ(results[0].failed.size(), 1u);
    EXPECT_EQ(results[0].failed[0].first, bad);
    EXPECT_NE(results[0].failed[0].second.find(bad), std::string::npos) << results[0].failed[0].second;
    EXPECT_EQ(results[0].error, results[0].failed[0].second);
    EXPECT_EQ(results[1].error, "the task's own failure");
    EXPECT_TRUE(results[1].failed.empty()) << "a task's failure is no file's";
}

TEST(TrackFileQueue, WhatIsQueuedIsWrittenBeforeTheQueueGoes) {
    TempDir dir;
    const std::string a = dir.file("sync_a.track");
    {
        TrackFileQueue queue;
        HeldWorker held(queue);
        queue.push({{a, "kept", false}});
        held.release();
    }
    EXPECT_EQ(readFile(a), "kept");
}
