/*
 * Turns a drag on the box around some keys into one edit of those keys. boxAround measures their
 * rows and values, boxDrag makes of the pulled handle and its distance either a move or scale
 * factors with pivots, and applyBoxEdit hands the result to the document. Only that last step
 * changes anything.
 */
#include "selection_box.h"

#include "musical_grid.h"

#include <algorithm>
#include <cmath>

namespace {

// A factor under half a row over the width puts every key within half a row of the pivot: they
// all round onto it.
constexpr double MEETING = 0.25;

// An edge's new row: whole rows, or beats.
long landing(double row, bool toBeats) {
    // Clamped first, because lround has no defined result for a value outside long, which may be
    // 32 bits wide.
    const double clamped = std::clamp(row, -2e9, 2e9);
    if (!toBeats)
        return std::lround(clamped);
    const double beat = MusicalGrid::ROWS_PER_BEAT;
    return std::lround(clamped / beat) * MusicalGrid::ROWS_PER_BEAT;
}

// The factor that takes a span of `from` to `to`, stopping where the moved edge meets the other.
double factor(double from, double to) {
    // `from` must be above zero, which the callers check. An edge dragged past the other does not
    // mirror the keys: a width of 8 gives 0.25 / 8 = 0.03125.
    return to > 0.0 ? to / from : MEETING / from;
}

} // namespace

SelectionBox boxAround(const ScriptDocument& document, const std::vector<KeyRef>& keys) {
    SelectionBox box;
    const std::vector<ScriptTrack>& tracks = document.tracks();
    for (const KeyRef& r : keys) {
        // References that no longer match a key are skipped; if none match, the box stays empty.
        if (r.track < 0 || r.track >= static_cast<int>(tracks.size()) || r.key < 0 ||
            r.key >= static_cast<int>(tracks[static_cast<size_t>(r.track)].keys.size()))
            continue;
        const track_key& k = tracks[static_cast<size_t>(r.track)].keys[static_cast<size_t>(r.key)];
        if (box.empty) {
            box = SelectionBox{false, k.row, k.row, k.value, k.value};
            continue;
        }
        box.firstRow = std::min(box.firstRow, k.row);
        box.lastRow = std::max(box.lastRow, k.row);
        box.low = std::min(box.low, static_cast<double>(k.value));
        box.high = std::max(box.high, static_cast<double>(k.value));
    }
    return box;
}

BoxEdit boxDrag(const SelectionBox& box, unsigned handle, double rows, double value, bool toBeats) {
    BoxEdit edit;
    if (box.empty || !std::isfinite(rows) || !std::isfinite(value))
        return edit;
    // Keys never go before row 0 by a drag, unless they were there already.
    const long floor = std::min(box.firstRow, 0);
    if (handle == BOX_INSIDE) {
        edit.move = true;
        // The edge is snapped, not the distance, so keys keep their spacing. From first row 10, a
        // drag of -15 lands on -5, is held at 0 and gives -10.
        edit.rowDelta =
            static_cast<int>(std::max(landing(box.firstRow + rows, toBeats), floor) - box.firstRow);
        edit.valueDelta = value;
        return edit;
    }
    const double width = static_cast<double>(box.lastRow) - box.firstRow;
    const double height = box.high - box.low;
    // Rows 8 to 24 with the right edge pulled 8 further give 24 / 16 = 1.5 around row 8. A box one
    // row wide has no width to scale.
    if ((handle & BOX_RIGHT) && width > 0.0) {
        edit.pivotRow = box.firstRow;
        edit.timeFactor =
            factor(width, static_cast<double>(landing(box.lastRow + rows, toBeats)) - box.firstRow);
    } else if ((handle & BOX_LEFT) && width > 0.0) {
        edit.pivotRow = box.lastRow;
        const long first = std::max(landing(box.firstRow + rows, toBeats), floor);
        edit.timeFactor = factor(width, static_cast<double>(box.lastRow) - static_cast<double>(first));
    }
    // Tested apart from the sides, so a corner scales both ways. Unlike time, the factor may reach
    // 0, which flattens the values onto the pivot.
    if ((handle & BOX_TOP) && height > 0.0) {
        edit.pivotValue = box.low;
        edit.valueFactor = std::max(height + value, 0.0) / height;
    } else if ((handle & BOX_BOTTOM) && height > 0.0) {
        edit.pivotValue = box.high;
        // Pulling the bottom up shrinks the box: values 1 to 3 with 0.5 give 1.5 / 2 = 0.75.
        edit.valueFactor = std::max(height - value, 0.0) / height;
    }
    return edit;
}

bool applyBoxEdit(ScriptDocument& document, const std::vector<KeyRef>& keys, const BoxEdit& edit,
                  double valueStep) {
    if (edit.move)
        return document.moveKeys(keys, edit.rowDelta, static_cast<float>(edit.valueDelta), valueStep);
    // Exact comparison works here, since an edge back at its start divides a number by itself.
    if (edit.timeFactor == 1.0 && edit.valueFactor == 1.0)
        return false;
    return document.scaleKeys(keys, edit.timeFactor, edit.pivotRow, edit.valueFactor, edit.pivotValue,
                              valueStep);
}
