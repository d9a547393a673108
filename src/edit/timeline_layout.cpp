#include "timeline_layout.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace TimelineMeasure;

// Everything in the panel above and around the lanes but the curve box: title, status line, ruler,
// waveform and levels, one group header, the padding.
constexpr int FIXED = TITLE + PADDING + LINE + SPACING + SPACING + RULER + SPACING + WAVE + LEVELS + SPACING +
                      HEADER + SPACING + PADDING;

} // namespace

TimelineLayout layoutTimeline(int windowWidth, int windowHeight, int askedHeight, int pictureWidth,
                              int pictureHeight, int askedCurveHeight) {
    windowWidth = std::max(windowWidth, 0);
    windowHeight = std::max(windowHeight, 0);
    const int least = FIXED + CURVE_LEAST + LANE; // one lane
    const int fourLanes = FIXED + CURVE_LEAST + LANES_AT_LEAST * LANE;
    int height = askedHeight > 0 ? askedHeight
                                 : std::max(static_cast<int>(std::lround(windowHeight * SHARE)), fourLanes);
    // The picture keeps its least height first; in a window too short for both the panel wins.
    height = std::min(height, windowHeight - SPLITTER - PICTURE_LEAST);
    height = std::max(height, least);
    height = std::min(height, std::max(windowHeight - SPLITTER, 0));

    TimelineLayout layout;
    layout.panelHeight = height;
    layout.panelTop = windowHeight - height;
    layout.splitterTop = std::max(layout.panelTop - SPLITTER, 0);
    layout.picture =
        fitPicture(ScreenRect{0, 0, windowWidth, layout.splitterTop}, pictureWidth, pictureHeight);
    layout.nameWidth = std::clamp(windowWidth / 4, 120, 230);
    // Four lanes before the curve box grows past its least; more lanes once it is full.
    layout.curveHeight = std::clamp(height - FIXED - LANES_AT_LEAST * LANE, CURVE_LEAST, CURVE_MOST);
    if (askedCurveHeight > 0)
        layout.curveHeight =
            std::clamp(askedCurveHeight, CURVE_LEAST, std::max(height - FIXED - LANE, CURVE_LEAST));
    layout.lanesVisible = std::max(0, (height - FIXED - layout.curveHeight) / LANE);
    return layout;
}
