// The command line of velkra-capture and the checks that can be made before the demo starts up:
// parsing and validating the options, the frame schedule, the data files the demo needs, and the
// output folder. Nothing here prints, exits or touches GL; the tool's main does. One thread.
#pragma once

#include "frame_grid.h"

#include <string>
#include <vector>

struct CaptureOptions {
    double start = 0.0;         // seconds into the music of frame 0
    double duration = -1.0;     // seconds to render; below 0 means to the end of the music
    int fps = g_wholeFrameRate; // frames per second of the capture's clock
    std::string outDir;         // PNG frames go here when not empty
    std::string video;          // encoded with the music when not empty (.mp4 or .webm)
    bool null = false;          // render and read back, write nothing (for benchmarks)
    bool at = false;            // one frame at start, written to the PNG file outFile
    std::string outFile;        // with --at: the PNG file of that frame
    std::string dataDir;        // the demo's data folder when not empty (default: the current folder)
    int width = 0;              // --size: the picture's width and height; 0 keeps the window's 960 x 540
    int height = 0;
    int part = 0; // --part K/N: render only the K-th of N equal runs of the frames; 0 of 0: all
    int parts = 0;
    bool help = false;
};

extern const char* const CAPTURE_USAGE; // the --help text, several lines ending with a newline

// Fills options from the arguments after the program name; false with a one-line problem (no
// program name, no newline) for an unknown option, a missing or malformed value, a value out of
// range, a stray argument, or no output at all. --help wins over everything else. Positions
// (--start, --duration, --at) are seconds or BAR:BEAT[:ROW]. --size takes only 16:9 sizes, even
// ones with --video; whether the GL can render that large is checked once it is up.
bool parseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& options, std::string& error);

// Number of frames k = 0, 1, ... with k / fps < duration (0 for a duration <= 0).
int captureFrameCount(double duration, int fps);
// The music time that frame k shows: start + k / fps, in double precision; for a start on a frame of
// the whole (frame_span.h), (that frame + k) / fps, the very number a whole capture computes.
double captureFrameTime(double start, int frame, int fps);

// Those of files (the data files the demo loads at start-up) that are not readable regular files
// in dir, in list order.
std::vector<std::string> missingDataFiles(const std::string& dir, const std::vector<std::string>& files);

// Makes sure dir is a folder that frames can go into: an existing folder is taken as it is, a
// missing one is created (only the last level). False with a one-line problem otherwise.
bool prepareOutDir(const std::string& dir, std::string& error);
// The folder part of a file path ("." for a bare name); false with a problem when it is not an
// existing folder, so an encoder is never asked to write where it cannot.
bool checkOutputFileFolder(const std::string& path, std::string& error);
