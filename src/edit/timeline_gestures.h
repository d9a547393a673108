// The timeline panel's gestures: the editing keys (insert, delete, interpolation, copy and paste,
// undo and redo, zoom, the way to a neighbouring key), the wheel over the lanes, and the mouse's
// drags of keys (move, scale) and rubber bands. Each drag is one undo step. Dear ImGui and SDL's key
// codes, main thread only.
#pragma once

#include "timeline_state.h"

bool controlKey(TimelineState& s, int key, bool shift);  // Ctrl with an SDL key code; true when used
bool plainKey(TimelineState& s, int key);                // a key alone; true when used
void handleWheel(TimelineState& s, float x0, float top); // zoom, or with Shift scroll, over the lanes
double
dragValueStep(float perPixel); // the value step that suits a drag of perPixel a pixel, so values read well

// A drag of the keys from the pointer on, one undo step: `key` of `track` is the one taken hold of,
// `valueScale` the value a pixel up is worth; the right button (`scale`) scales, otherwise the keys move
// (both ways at once `inCurve`).
void startDrag(TimelineState& s, int track, int key, float valueScale, bool inCurve, bool scale);
void dragKeys(TimelineState& s);   // the drag in progress follows the pointer, each frame
void endKeyDrag(TimelineState& s); // ends a drag in progress as one undo step
// The selected keys' rows around the scale's row pivot, and their values around pivotValue.
bool scaleSelection(TimelineState& s, double timeFactor, double valueFactor, double pivotValue,
                    double valueStep);

// A rubber band from the pointer on, in the lanes or the curve view: it chooses anew, or with Shift
// or Ctrl adds to the selection.
void startBand(TimelineState& s, TimelineState::Band where);
void rubberBand(TimelineState& s, float x0); // drawn while held; chooses its keys when let go
