// Progress of a long capture: a bar on a terminal (frames done, frames per second, time left),
// redrawn in place at most ten times a second, and the closing summary line. One thread.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// "[#####---------------]   120/600 frames   45.2 fps   0:10 left"; barWidth cells in the brackets.
std::string formatProgress(int done, int total, double fps, int barWidth);
// "600 frames in 13.27 s (45.2 fps)"
std::string formatSummary(int frames, double seconds);

class ProgressMeter {
  public:
    // The bar is drawn on out only when showBar; the clock starts now.
    ProgressMeter(int total, bool showBar, std::FILE* out);
    void frameDone(); // one more frame finished
    void finish();    // wipes the bar, so the summary starts on a clean line
    int getDone() const { return done; }
    double getSeconds() const; // since construction

  private:
    using Clock = std::chrono::steady_clock;
    int total;
    int done = 0;
    bool showBar;
    std::FILE* out;
    Clock::time_point begin;
    Clock::time_point lastDraw;
};
