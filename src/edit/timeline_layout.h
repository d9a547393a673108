// Where edit mode's timeline panel and the picture go in the window: the panel along the bottom at
// the height the splitter gave it, the picture letterboxed into the space above, and how the panel's
// height is shared between its curve box and its lanes (the curve box's own splitter moves that
// line). Plain geometry, no GL and no interface, so that it is tested on its own; the panel draws
// with the same measures. Any thread.
#pragma once

#include "picture_fit.h"

namespace TimelineMeasure {
constexpr int SPLITTER = 6; // the strip between the picture and the panel that resizes it
constexpr int TITLE = 19;   // the panel's title bar
constexpr int PADDING = 8;  // inside the panel's edges
constexpr int SPACING = 4;  // between two parts of the panel
constexpr int LINE = 13;    // a line of text
constexpr int RULER = 22;
constexpr int WAVE = 40;        // the music's waveform
constexpr int LEVELS = 10;      // its bass and treble strip
constexpr int HEADER = 19;      // a group's header
constexpr int LANE = 24;        // a lane's pitch, the gap to the next included
constexpr int CURVE_LEAST = 48; // the curve box, shrunk first when the panel is short
constexpr int CURVE_MOST = 90;
constexpr int PICTURE_LEAST = 90; // the splitter leaves the picture at least this tall
constexpr int LANES_AT_LEAST = 4; // the default height shows this many lanes where the window allows
constexpr float SHARE = 0.45f;    // of the window's height the panel takes by default
} // namespace TimelineMeasure

struct TimelineLayout {
    ScreenRect picture;  // the picture fitted into the space above the splitter
    int splitterTop = 0; // the splitter is [splitterTop, panelTop)
    int panelTop = 0;
    int panelHeight = 0;
    int nameWidth = 0; // the column of track names left of the lanes
    int curveHeight = 0;  // the curve box's, without its splitter, which lies in the spacing below it
    int lanesVisible = 0; // whole lanes under one group header, with no value being typed
};

// The panel's height as asked (by the splitter; 0: the default share, and at least the lanes
// above), kept between its smallest useful height and what leaves the picture its least. The curve
// box as asked (by its splitter; 0: grown with the panel up to CURVE_MOST), at least CURVE_LEAST and
// never so tall that the ruler, the music and one lane lose their room.
TimelineLayout layoutTimeline(int windowWidth, int windowHeight, int askedHeight, int pictureWidth,
                              int pictureHeight, int askedCurveHeight = 0);
