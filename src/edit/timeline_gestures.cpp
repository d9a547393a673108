#include "timeline_gestures.h"

#include "musical_grid.h"
#include "timeline_box.h"
#include "timeline_drawing.h"
#include "transport.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

double dragValueStep(float perPixel) {
    return std::pow(10.0, std::floor(std::log10(std::max(perPixel, 1e-6f))));
}

namespace {

void insertKey(TimelineState& s) {
    const int track = s.currentTrack();
    const int row = s.playRow();
    if (track < 0) {
        // A track the demo asks for and the script lacks: the first key adds it.
        if (s.chosen.empty() || !s.document.addTrack(s.chosen))
            return;
        s.document.insertKey(s.document.findTrack(s.chosen), row, 0.0f, KEY_STEP);
    } else {
        double value = 0.0;
        for (const TimelineLane& lane : s.lanes().lanes) {
            if (lane.track == track)
                value = s.valueAt(lane, row);
        }
        const std::vector<track_key>& keys = s.document.tracks()[track].keys;
        sync_track t{nullptr, const_cast<track_key*>(keys.data()), static_cast<int>(keys.size())};
        const int found = sync_find_key(&t, row);
        const int before = found >= 0 ? found : ~found - 1;
        const key_type type = before >= 0 ? keys[before].type : s.document.defaultType(track);
        if (!s.document.insertKey(track, row, static_cast<float>(value), type))
            return;
    }
    const int track2 = s.document.findTrack(s.chosen);
    s.selection.set(s.document, {KeyRef{track2, s.document.keyAt(track2, row)}});
}

void copyKeys(TimelineState& s) {
    const std::vector<KeyRef> keys = s.selection.refs(s.document);
    if (!keys.empty())
        s.clipboard = copyClips(s.lanes(), s.document, keys);
}

void pasteKeys(TimelineState& s) {
    const TimelineLanes all = s.lanes();
    pasteClips(s.document, all, all.find(s.chosen), s.playRow(), s.clipboard);
}

void fitToKeys(TimelineState& s) {
    int first = 0, last = 0;
    if (!keySpan(s.document, s.selection.refs(s.document), first, last))
        return;
    const TimelineView view = fitView(first, last, s.lastWidth, s.endRow());
    s.viewRow = view.firstRow;
    s.pixelsPerRow = view.pixelsPerRow;
    s.following = false;
}

void seekNeighbourKey(TimelineState& s, int direction) {
    int row = 0;
    if (neighbourKeyRow(s.document, s.currentTrack(), s.playRow(), direction, row))
        s.transport.seekRow(std::max(0, row));
}

void scaleByDrag(TimelineState& s, float dx, float dy) {
    const ImGuiIO& io = ImGui::GetIO();
    // Sideways: the grabbed key follows the pointer, the others keep their share of its distance
    // to the playhead. Up doubles the values' spread every 50 pixels, down halves it. With Shift,
    // only along the axis the drag mostly goes.
    double timeFactor = 1.0, valueFactor = 1.0;
    const bool sideways = std::fabs(dx) >= std::fabs(dy);
    if (!io.KeyShift || sideways) {
        const double from = s.dragAnchorRow - s.scaleRowPivot;
        timeFactor = from != 0.0 ? (from + dx / s.pixelsPerRow) / from : 1.0;
        timeFactor = std::max(timeFactor, 0.01);
    }
    if (!io.KeyShift || !sideways)
        valueFactor = std::pow(2.0, -dy / 50.0);
    s.document.revertGesture();
    scaleSelection(s, timeFactor, valueFactor, s.scaleValuePivot, dragValueStep(s.dragValueScale));
}

} // namespace

// Ctrl with a key: undo and redo, copy and paste.
bool controlKey(TimelineState& s, int key, bool shift) {
    if (key == SDLK_z || key == SDLK_y) {
        const bool redo = key == SDLK_y || shift;
        // The selection names its keys, not their places: they stay chosen wherever the step puts them.
        if (redo)
            s.document.redo();
        else
            s.document.undo();
        return true;
    }
    if (key == SDLK_c) {
        copyKeys(s);
        return true;
    }
    if (key == SDLK_v) {
        pasteKeys(s);
        return true;
    }
    return false;
}

// A key alone: the editing keys, the view and the way to a neighbouring key.
bool plainKey(TimelineState& s, int key) {
    switch (key) {
    case SDLK_i:
        insertKey(s);
        return true;
    case SDLK_DELETE:
    case SDLK_BACKSPACE: {
        s.document.deleteKeys(s.selection.refs(s.document));
        s.selection.clear();
        return true;
    }
    case SDLK_1:
    case SDLK_2:
    case SDLK_3:
    case SDLK_4:
        s.document.setInterpolation(s.selection.refs(s.document), static_cast<key_type>(key - SDLK_1));
        return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (s.selection.any(s.document)) {
            const KeyRef r = s.selection.refs(s.document).front();
            std::snprintf(s.valueText, sizeof s.valueText, "%s",
                          formatValue(s.document.tracks()[r.track].keys[r.key].value).c_str());
            s.editingValue = true;
            s.focusValue = true;
        }
        return true;
    case SDLK_n:
        s.normalised = !s.normalised;
        return true;
    case SDLK_f:
        fitToKeys(s);
        return true;
    case SDLK_u:
        s.historyShown = !s.historyShown;
        return true;
    case SDLK_PERIOD:
        seekNeighbourKey(s, 1);
        return true;
    case SDLK_COMMA:
        seekNeighbourKey(s, -1);
        return true;
    case SDLK_s:
        if (s.selection.any(s.document)) {
            std::snprintf(s.scaleText, sizeof s.scaleText, "1 1");
            s.editingScale = true;
            s.focusScale = true;
        }
        return true;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        s.pixelsPerRow = std::min(s.pixelsPerRow * 1.5, 64.0);
        return true;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        s.pixelsPerRow = std::max(s.pixelsPerRow / 1.5, 0.05);
        return true;
    default:
        return false;
    }
}

void handleWheel(TimelineState& s, float x0, float top) {
    // Wheel over the timeline: zoom around the mouse; with Shift, scroll in time.
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = io.MousePos;
    if (mouse.x >= x0 && mouse.y >= top && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
        io.MouseWheel != 0.0f) {
        if (io.KeyShift) {
            s.viewRow -= io.MouseWheel * 40.0 / s.pixelsPerRow;
        } else {
            const double at = s.xToRow(mouse.x, x0);
            s.pixelsPerRow = std::clamp(s.pixelsPerRow * std::pow(1.25, io.MouseWheel), 0.05, 64.0);
            s.viewRow = at - (mouse.x - x0) / s.pixelsPerRow;
        }
        s.following = false;
    }
    if (io.MouseWheelH != 0.0f) {
        s.viewRow -= io.MouseWheelH * 40.0 / s.pixelsPerRow;
        s.following = false;
    }
}

void startDrag(TimelineState& s, int track, int key, float valueScale, bool inCurve, bool scale) {
    if (scale) {
        // The right button on a key of the selection scales it; on another key, that key alone.
        const KeyRef ref{track, key};
        if (!s.selection.contains(s.document, ref))
            s.selection.set(s.document, {ref});
        s.scaleRowPivot = s.playRow();
        // Values turn around their mean, or around zero with Ctrl.
        s.scaleValuePivot =
            ImGui::GetIO().KeyCtrl ? 0.0 : meanValue(s.document, s.selection.refs(s.document));
    }
    // One undo step however far the drag goes.
    s.dragging = true;
    s.dragKind = scale     ? TimelineState::DragKind::SCALE
                 : inCurve ? TimelineState::DragKind::MOVE_IN_CURVE
                           : TimelineState::DragKind::MOVE;
    s.dragButton = scale ? 1 : 0;
    s.dragAnchorRow = s.document.tracks()[track].keys[key].row;
    s.dragStartX = pointer().x;
    s.dragStartY = pointer().y;
    s.dragValueScale = valueScale;
    s.document.beginGesture(scale ? "scale" : "move");
}

void dragKeys(TimelineState& s) {
    if (!s.dragging)
        return;
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.MouseDown[s.dragButton]) {
        endKeyDrag(s);
        return;
    }
    if (s.dragKind == TimelineState::DragKind::BOX_EDGE) {
        dragBoxEdge(s);
        return;
    }
    // SDL's own pointer, which follows every motion event: the interface's position can stand
    // still while the button holds the pointer grabbed.
    const ImVec2 mouse = pointer();
    const float dx = mouse.x - s.dragStartX;
    const float dy = mouse.y - s.dragStartY;
    if (s.dragKind == TimelineState::DragKind::SCALE) {
        scaleByDrag(s, dx, dy);
        return;
    }
    // In the lanes, and in the curve view with Shift, the drag moves along the axis it mostly goes:
    // rows, snapped to rows (to beats with Alt), or value; otherwise in the curve view both at once.
    const bool both = s.dragKind == TimelineState::DragKind::MOVE_IN_CURVE && !io.KeyShift;
    int rows = 0;
    float value = 0.0f;
    double stepSize = 0.0;
    if (both || std::fabs(dx) >= std::fabs(dy)) {
        const double exact = dx / s.pixelsPerRow;
        rows = static_cast<int>(std::lround(exact));
        if (io.KeyAlt) {
            // The key under the mouse lands on a beat; the others keep their distance to it.
            const double beat = MusicalGrid::ROWS_PER_BEAT;
            rows = static_cast<int>(std::lround((s.dragAnchorRow + exact) / beat) * beat) - s.dragAnchorRow;
        }
    }
    if (both || std::fabs(dx) < std::fabs(dy)) {
        // Rounded to a step that suits the track's range, so values read well in the script.
        stepSize = dragValueStep(s.dragValueScale);
        value = static_cast<float>(std::round(-dy * s.dragValueScale / stepSize) * stepSize);
    }
    s.document.revertGesture();
    if (rows != 0 || value != 0.0f)
        s.document.moveKeys(s.selection.refs(s.document), rows, value, stepSize);
}

void endKeyDrag(TimelineState& s) {
    if (s.dragging) {
        s.dragging = false;
        s.document.endGesture();
    }
}

bool scaleSelection(TimelineState& s, double timeFactor, double valueFactor, double pivotValue,
                    double valueStep) {
    // The scaled keys keep their identities, so the selection needs no finding again: a key that lost
    // its row to another is gone from the text, and comes back chosen with an undo.
    return s.document.scaleKeys(s.selection.refs(s.document), timeFactor, s.scaleRowPivot, valueFactor,
                                pivotValue, valueStep);
}

void startBand(TimelineState& s, TimelineState::Band where) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.KeyShift && !io.KeyCtrl)
        s.selection.clear();
    s.band = where;
    s.bandAdds = io.KeyShift || io.KeyCtrl;
    s.bandX = io.MousePos.x;
    s.bandY = io.MousePos.y;
}

void rubberBand(TimelineState& s, float x0) {
    if (s.band == TimelineState::Band::NONE)
        return;
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = pointer();
    ImGui::GetForegroundDrawList()->AddRect(ImVec2(std::min(s.bandX, mouse.x), std::min(s.bandY, mouse.y)),
                                            ImVec2(std::max(s.bandX, mouse.x), std::max(s.bandY, mouse.y)),
                                            IM_COL32(255, 230, 0, 255));
    if (io.MouseDown[0])
        return;
    const double rowA = s.xToRow(s.bandX, x0), rowB = s.xToRow(mouse.x, x0);
    std::vector<KeyRef> inside;
    if (s.band == TimelineState::Band::LANES) {
        std::vector<int> tracks;
        for (const TimelineState::LaneSpan& span : s.laneSpans) {
            if (span.bottom > std::min(s.bandY, mouse.y) && span.top < std::max(s.bandY, mouse.y))
                tracks.push_back(span.track);
        }
        inside = keysInRows(s.document, tracks, rowA, rowB);
    } else if (s.curveBox.shown && s.curveBox.track >= 0) {
        const TimelineState::CurveBox& c = s.curveBox;
        const auto valueOf = [&](float y) {
            return c.low + (c.top + c.height - 4.0f - y) * (c.high - c.low) / (c.height - 8.0f);
        };
        inside = keysInBox(s.document, c.track, rowA, rowB, valueOf(s.bandY), valueOf(mouse.y));
    }
    if (s.bandAdds)
        s.selection.add(s.document, inside);
    else
        s.selection.set(s.document, inside);
    s.band = TimelineState::Band::NONE;
}
