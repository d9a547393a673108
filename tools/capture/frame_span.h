// Which frames of the whole a capture renders: a capture from --start S at N frames a second is a
// run of the frames of one capture of the whole music at N, numbered as there, and --part K/N is the
// K-th of N equal runs of it. Numbers name the frame files and choose the post effect's noise, so
// parts rendered apart are the frames of one run. Pure computation, no GL, any thread.
#pragma once

#include "frame_grid.h"

#include <string>

// The frames a capture (or a part of it) renders: frames begin to end - 1 of its own counting from
// 0, the first of them frame `number` of the whole music at the capture's rate.
struct FrameRun {
    int begin = 0;
    int end = 0;
    int number = 0;
};

// The run of frames of part `part` of `parts` (counted from 1) of a capture of `frames` frames from
// start; part 0 of 0 is the whole capture. Parts split at frame boundaries, each floor(frames /
// parts) frames or one more, so that together they hold every frame once and in order.
FrameRun planFrames(double start, int fps, int frames, int part, int parts);

// Reads "K/N" with 1 <= K <= N <= 100000 into part and parts; false otherwise.
bool parsePart(const std::string& text, int& part, int& parts);
