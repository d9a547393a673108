#include "frame_span.h"

#include "command_line.h"

#include <cmath>

namespace {

// Far below any real offset (a millionth of a frame is 17 ns at 60 fps), far above the rounding of
// a decimal start times the rate.
constexpr double _GRID_TOLERANCE = 1e-6;

constexpr int _MAX_PARTS = 100000;

} // namespace

bool onWholeFrame(double start, int fps) {
    const double frames = start * fps;
    return std::fabs(frames - std::round(frames)) < _GRID_TOLERANCE;
}

int firstWholeFrame(double start, int fps) {
    const double frames = start * fps;
    return static_cast<int>(onWholeFrame(start, fps) ? std::round(frames) : std::floor(frames));
}

FrameRun planFrames(double start, int fps, int frames, int part, int parts) {
    FrameRun run;
    run.end = frames;
    if (parts > 0) {
        // In 64 bits: frames times parts can pass 2^31.
        run.begin = static_cast<int>(static_cast<long long>(part - 1) * frames / parts);
        run.end = static_cast<int>(static_cast<long long>(part) * frames / parts);
    }
    run.number = firstWholeFrame(start, fps) + run.begin;
    return run;
}

bool parsePart(const std::string& text, int& part, int& parts) {
    const size_t slash = text.find('/');
    return slash != std::string::npos && parseWholeNumber(text.substr(0, slash), part) &&
           parseWholeNumber(text.substr(slash + 1), parts) && part >= 1 && part <= parts && parts <= _MAX_PARTS;
}
