#include "fps_counter.h"

#include <climits>
#include <iostream>

namespace {
// One write position for all counters: two counters fed alternately interleave their slots.
int _writePos = 0;
} // namespace

FpsCounter::FpsCounter(float interval, int count)
    : frameTimes(count > 0 ? count : 0, 0.0f), lastPrint(0.0f), count(count), interval(interval) {}

void FpsCounter::addFrameTime(float frameTime) {
    if (count <= 0) {
        return; // no ring to write into
    }
    frameTimes[_writePos % count] = frameTime;
    // Wrap before overflow; the slot sequence only matters modulo count.
    _writePos = _writePos == INT_MAX ? 0 : _writePos + 1;
}

void FpsCounter::printer(float now) {
    if (!(now > lastPrint + interval)) {
        return; // also false for NaN
    }
    if (count <= 0) {
        return; // an empty ring has no average to print
    }
    float sum = 0.0f;
    for (float t : frameTimes) {
        sum += t;
    }
    float average = sum / static_cast<float>(count);
    std::cout << "Avg FPS: " << 1.0 / static_cast<double>(average) << '\n' << std::flush;
    lastPrint = now;
}
