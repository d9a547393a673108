// The timeline panel's curve view: the chosen lane's curve as the sync library evaluates it, on a
// value axis fitted to what is in view, with its keys; a click chooses a key and drags it in time and
// value, the right button scales, a press beside the keys starts a rubber band. Dear ImGui inside
// the panel's window, main thread only.
#pragma once

#include "timeline_lanes.h"

struct TimelineState;

void drawCurve(TimelineState& s, const TimelineLane* lane, float x0, float width); // none chosen: a hint
void curveMouse(TimelineState& s); // the mouse over the curve as drawn this frame
