// The box around the selected keys as the timeline draws it and the mouse takes it: in the lanes,
// over the rows the keys span and the lanes that hold them, with a handle on each time edge; in the
// curve view, over the chosen track's selected keys in rows and values, with handles on its four
// edges and corners. A press inside moves the keys as a key drag does; an edge scales them around
// the opposite edge (SelectionBox's rules), one undo step a drag. A key under the pointer is the
// key's: the box never hides it. Dear ImGui inside the panel's window, main thread only.
#pragma once

struct TimelineState;

// The press on a box's handle or inside it, before the lanes (whose list starts at lanesTop) and the
// curve take the mouse: the box as drawn last frame. True when the box took the press (a drag began).
bool boxMouse(TimelineState& s, float x0, float width, float lanesTop);
// The boxes around the selection as they stand this frame, over the lanes between lanesTop and
// lanesBottom and over the curve view.
void drawBoxes(const TimelineState& s, float x0, float width, float lanesTop, float lanesBottom);
void dragBoxEdge(TimelineState& s); // an edge's drag in progress follows the pointer, each frame
