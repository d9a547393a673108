// The timeline panel's curve view: the chosen lane's curve as the sync library evaluates it, with
// its keys, and the curves of the lanes added beside it (each its own colour, drawn only), on one
// value axis fitted to what is in view or each on its own range; a click chooses a key and drags it
// in time and value, the right button scales, a press beside the keys starts a rubber band; a strip
// below it, dragged, sets its height; the pointer's row, time and value over it. Dear ImGui inside
// the panel's window, main thread only.
#pragma once

#include "timeline_lanes.h"

#include <string>

struct TimelineState;

void drawCurve(TimelineState& s, const TimelineLane* lane, float x0, float width); // none chosen: a hint
void curveMouse(TimelineState& s); // the mouse over the curve as drawn this frame
// A click on a lane's name: it becomes the chosen one, or with Alt joins or leaves the curve view.
void nameClicked(TimelineState& s, const std::string& name);
