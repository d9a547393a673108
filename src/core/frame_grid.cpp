#include "frame_grid.h"

#include <cmath>

namespace {

// Far below any real offset (a millionth of a frame is 17 ns at 60 fps), far above the rounding of
// a decimal start times the rate.
constexpr double _GRID_TOLERANCE = 1e-6;

} // namespace

bool onWholeFrame(double start, int fps) {
    const double frames = start * fps;
    return std::fabs(frames - std::round(frames)) < _GRID_TOLERANCE;
}

int firstWholeFrame(double start, int fps) {
    const double frames = start * fps;
    return static_cast<int>(onWholeFrame(start, fps) ? std::round(frames) : std::floor(frames));
}
