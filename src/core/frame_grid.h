// The frames of a whole render of the music: frame n shows the moment n / fps. A render that starts
// later, a part of a split render and the web page's still frame all name their frames by their
// place on that grid, which decides the post effect's noise. Pure computation, any thread.
#pragma once

// The rate of a whole render when none is given: that of velkra-capture, and the one whose frame
// the web page's ?at= shows.
constexpr int g_wholeFrameRate = 60;

// The whole's frame that frame 0 of a render from start shows: start * fps when start is on a
// frame of the whole (within a millionth of a frame, so that a typed 0.1 s at 30 fps is frame 3),
// else the frame before it, the one on screen at that moment in a whole render.
int firstWholeFrame(double start, int fps);
// True when start is a frame of the whole at fps, in the sense above.
bool onWholeFrame(double start, int fps);
