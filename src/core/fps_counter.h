// Averages recent frame times and prints the frame rate at most once per interval.
// The ring's write position is shared by every FpsCounter. main makes one and never feeds it, so
// the demo prints no frame-rate line: it is kept as the one place a diagnostic run feeds frame times
// to (the frame rate itself is measured by the benchmarks). Main thread only.
#pragma once

#include <vector>

class FpsCounter {
  public:
    FpsCounter(float interval, int count); // count <= 0 gives a counter that ignores times and never prints
    void addFrameTime(float frameTime);
    void printer(float now); // "Avg FPS: <rate>" when more than interval has passed since the last print

  private:
    std::vector<float> frameTimes;
    float lastPrint;
    int count;
    float interval;
};
