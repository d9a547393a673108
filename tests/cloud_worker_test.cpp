// The cloud worker hands back, for each take, the bytes of the latest start, computed on its own
// thread: the same bytes as computing them in place, through starts that replace one another,
// takes with no new start, and an end with a request still running.
#include "cloud_worker.h"
#include "clouds.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr int W = 96, H = 54;

std::vector<unsigned char> inPlace(const CloudInputs& in) {
    std::vector<unsigned char> bytes(W * H);
    computeClouds(in.time, in.cloudsX, in.cloudsZ, in.gain, in.mult, W, H, bytes.data());
    return bytes;
}

std::vector<unsigned char> copy(const unsigned char* bytes) {
    return std::vector<unsigned char>(bytes, bytes + W * H);
}

// Frames of the demo's own ranges: the intro's wind, the night's turned wind, dense cloud.
const CloudInputs FRAMES[] = {
    {2.0f, 0.06f, 0.05f, 0.5f, 170.0f},
    {40.25f, -0.05f, 0.08f, 0.55f, 300.0f},
    {97.5f, 0.035f, 0.05f, 0.45f, 400.0f},
};

} // namespace

TEST(CloudWorker, RunsOnItsOwnThreadWhereThereIsMoreThanOneCore) {
    CloudWorker worker(W, H);
    EXPECT_EQ(worker.threaded(), std::thread::hardware_concurrency() != 1);
}

TEST(CloudWorker, EachTakeHoldsTheLatestStart) {
    CloudWorker worker(W, H);
    for (const CloudInputs& frame : FRAMES) {
        worker.start(frame);
        EXPECT_EQ(copy(worker.take()), inPlace(frame)) << "time " << frame.time;
        EXPECT_EQ(copy(worker.bytes()), inPlace(frame));
    }
    // A start replaced before its take: only the latest counts.
    worker.start(FRAMES[0]);
    worker.start(FRAMES[1]);
    EXPECT_EQ(copy(worker.take()), inPlace(FRAMES[1]));
    // No new start: the same bytes again.
    EXPECT_EQ(copy(worker.take()), inPlace(FRAMES[1]));
}

TEST(CloudWorker, ManyFramesInARow) {
    // As the scene uses it: one start and one take a frame, each frame a little later.
    CloudWorker worker(W, H);
    for (int k = 0; k < 120; ++k) {
        CloudInputs frame = FRAMES[k % 3];
        frame.time += static_cast<float>(k) / 60.0f;
        worker.start(frame);
        const std::vector<unsigned char> got = copy(worker.take());
        if (got != inPlace(frame)) {
            ADD_FAILURE() << "frame " << k;
            break;
        }
    }
}

TEST(CloudWorker, EndsWithARequestStillRunning) {
    for (int k = 0; k < 20; ++k) {
        CloudWorker worker(W, H);
        worker.start(FRAMES[k % 3]);
    }
}
