// The timeline panel's lanes as drawn: under a folding header for each group, a row a lane with its
// name, its value at the playhead and its menu, then the lane itself with the grid, a small curve and
// the keys, which a click chooses and drags; and the name filter above them. Dear ImGui inside the
// panel's window, main thread only.
#pragma once

#include "timeline_lanes.h"

struct TimelineState;

// The lanes in a scrolling child window; `current` is the chosen lane, offered for adding to the
// script when the demo reads a track the script lacks.
void drawLanes(TimelineState& s, const TimelineLanes& laneList, const TimelineLane* current, float x0,
               float width, double playhead);
void drawFilter(TimelineState& s, float x0, float top);                   // at the foot of the names' column
TimelineLanes filtered(const TimelineState& s, const TimelineLanes& all); // the lanes the filter keeps
