// The box around the selected keys and what a drag of its handles does to them: inside, a move; an
// edge, a scale in time or in value around the opposite edge (a corner, both), snapped as the
// timeline's other drags are (whole rows, beats with Alt, values to the track's drag step), with
// the typed scale's rule for keys that land on one row. It neither draws nor takes the mouse: the
// panel turns its pointer into rows and values. No GL; main thread (the document's).
#pragma once

#include "script_document.h"

#include <vector>

struct SelectionBox {
    bool empty = true; // no key chosen
    int firstRow = 0, lastRow = 0;
    double low = 0.0, high = 0.0; // the lowest and highest value
};

// The box the keys span.
SelectionBox boxAround(const ScriptDocument& document, const std::vector<KeyRef>& keys);

// The part of the box a drag took hold of: an edge, an edge of each kind for a corner, none inside.
enum BoxHandle : unsigned { BOX_INSIDE = 0, BOX_LEFT = 1, BOX_RIGHT = 2, BOX_BOTTOM = 4, BOX_TOP = 8 };

// A drag's edit of the keys: a move, or a scale around the opposite edges.
struct BoxEdit {
    bool move = false;
    int rowDelta = 0;         // a move's
    double valueDelta = 0.0;  // a move's
    double timeFactor = 1.0;  // a scale's, > 0
    int pivotRow = 0;         // the edge that stays
    double valueFactor = 1.0; // a scale's, >= 0
    double pivotValue = 0.0;  // the edge that stays
};

// What dragging `handle` by `rows` and `value` does. The dragged edge lands on a whole row (on a
// beat with toBeats), no earlier than row 0 for a box that starts there or later; inside, the box's
// first row does. An edge dragged onto or past the opposite one stops there: the keys meet on it
// (in time, the typed scale's rule then leaves one key a row). A box without width (or height)
// does not scale that way.
BoxEdit boxDrag(const SelectionBox& box, unsigned handle, double rows, double value, bool toBeats);

// The edit made on the document as one undo step (ScriptDocument's move or scale); valueStep > 0
// rounds the changed values to its multiples. False when it changes nothing.
bool applyBoxEdit(ScriptDocument& document, const std::vector<KeyRef>& keys, const BoxEdit& edit,
                  double valueStep);
