#include "timeline_box.h"

#include "selection_box.h"
#include "timeline_drawing.h"
#include "timeline_gestures.h"
#include "timeline_state.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The box stands this far outside its keys in time, so that its time edges lie clear of the keys,
// which a press within KEY_REACH of takes; in value a little, kept inside the curve view.
constexpr float PAD = 10.0f;
constexpr float VALUE_PAD = 4.0f;
constexpr float GRAB = 4.0f;      // either side of an edge, a press takes it
constexpr float KEY_REACH = 6.0f; // as far as the lanes and the curve find a key from the pointer
constexpr float HANDLE = 3.5f;    // half a handle's side
constexpr unsigned NOWHERE = ~0u;

// A box as drawn: where, which edges it has (an edge only across a span), and what it holds.
struct DrawnBox {
    bool shown = false;
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    unsigned edges = 0;
    int track = -1; // the curve view's, -1 in the lanes
    SelectionBox box;
    std::vector<KeyRef> keys;
};

// The curve view's y of a value, as the view drew it this frame.
float curveY(const TimelineState::CurveBox& c, double value) {
    return c.top + c.height - 4.0f -
           static_cast<float>((value - c.low) / (c.high - c.low)) * (c.height - 8.0f);
}

double curvePerPixel(const TimelineState::CurveBox& c) {
    return (c.high - c.low) / (c.height - 8.0f);
}

// The box in the lanes: the selected keys' rows, down the lanes drawn that hold them.
DrawnBox laneBox(const TimelineState& s, float x0, float lanesTop) {
    DrawnBox d;
    d.keys = s.selection.refs(s.document);
    if (d.keys.size() < 2)
        return d;
    float top = 1e9f, bottom = -1e9f;
    for (const TimelineState::LaneSpan& span : s.laneSpans) {
        for (const KeyRef& r : d.keys) {
            if (r.track == span.track) {
                top = std::min(top, span.top);
                bottom = std::max(bottom, span.top + LANE_HEIGHT - 2.0f);
            }
        }
    }
    // A lane scrolled half out of the list is cut at the list's top, and so is its box.
    top = std::max(top, lanesTop);
    if (top >= bottom)
        return d;
    d.box = boxAround(s.document, d.keys);
    d.shown = !d.box.empty;
    d.left = s.rowToX(d.box.firstRow, x0) - PAD;
    d.right = s.rowToX(d.box.lastRow, x0) + PAD;
    d.top = top;
    d.bottom = bottom;
    d.edges = d.box.lastRow > d.box.firstRow ? (BOX_LEFT | BOX_RIGHT) : 0u;
    return d;
}

// The box in the curve view: the chosen track's selected keys, in rows and values.
DrawnBox curveBox(const TimelineState& s) {
    DrawnBox d;
    const TimelineState::CurveBox& c = s.curveBox;
    if (!c.shown || c.track < 0)
        return d;
    for (const KeyRef& r : s.selection.refs(s.document)) {
        if (r.track == c.track)
            d.keys.push_back(r);
    }
    if (d.keys.size() < 2)
        return d;
    d.box = boxAround(s.document, d.keys);
    d.shown = !d.box.empty;
    d.track = c.track;
    d.left = s.rowToX(d.box.firstRow, c.x0) - PAD;
    d.right = s.rowToX(d.box.lastRow, c.x0) + PAD;
    d.top = std::max(curveY(c, d.box.high) - VALUE_PAD, c.top + 1.0f);
    d.bottom = std::min(curveY(c, d.box.low) + VALUE_PAD, c.top + c.height - 1.0f);
    d.edges = (d.box.lastRow > d.box.firstRow ? (BOX_LEFT | BOX_RIGHT) : 0u) |
              (d.box.high > d.box.low ? (BOX_TOP | BOX_BOTTOM) : 0u);
    return d;
}

// The handles under the pointer (BOX_INSIDE for none but inside the box), NOWHERE outside it.
unsigned handleAt(const DrawnBox& d, ImVec2 m) {
    if (!d.shown || m.x < d.left - GRAB || m.x > d.right + GRAB || m.y < d.top - GRAB ||
        m.y > d.bottom + GRAB)
        return NOWHERE;
    unsigned handle = BOX_INSIDE;
    if ((d.edges & BOX_LEFT) && std::fabs(m.x - d.left) <= GRAB)
        handle |= BOX_LEFT;
    else if ((d.edges & BOX_RIGHT) && std::fabs(m.x - d.right) <= GRAB)
        handle |= BOX_RIGHT;
    if ((d.edges & BOX_TOP) && std::fabs(m.y - d.top) <= GRAB)
        handle |= BOX_TOP;
    else if ((d.edges & BOX_BOTTOM) && std::fabs(m.y - d.bottom) <= GRAB)
        handle |= BOX_BOTTOM;
    const bool inside = m.x >= d.left && m.x <= d.right && m.y >= d.top && m.y <= d.bottom;
    return handle != BOX_INSIDE || inside ? handle : NOWHERE;
}

// Whether a key the lanes or the curve would take lies under the pointer: it stays theirs.
bool keyUnder(const TimelineState& s, const DrawnBox& d, float x0, ImVec2 m) {
    const std::vector<ScriptTrack>& tracks = s.document.tracks();
    if (d.track >= 0) {
        const TimelineState::CurveBox& c = s.curveBox;
        for (const track_key& k : tracks[d.track].keys) {
            if (std::fabs(s.rowToX(k.row, c.x0) - m.x) <= KEY_REACH &&
                std::fabs(curveY(c, k.value) - m.y) <= KEY_REACH)
                return true;
        }
        return false;
    }
    for (const TimelineState::LaneSpan& span : s.laneSpans) {
        if (m.y < span.top || m.y >= span.bottom || span.track < 0 ||
            span.track >= static_cast<int>(tracks.size()))
            continue;
        for (const track_key& k : tracks[span.track].keys) {
            if (std::fabs(s.rowToX(k.row, x0) - m.x) <= KEY_REACH)
                return true;
        }
    }
    return false;
}

// What a pixel up is worth to a key drag in a lane: a hundredth of the track's range, 0 included,
// as the lane's own key drag has it.
float laneValueScale(const TimelineState& s, int track) {
    float low = 0.0f, high = 0.0f;
    for (const track_key& k : s.document.tracks()[track].keys) {
        low = std::min(low, k.value);
        high = std::max(high, k.value);
    }
    return (high - low < 1e-6f ? 1.0f : high - low) / 100.0f;
}

void startEdgeDrag(TimelineState& s, const DrawnBox& d, unsigned handle) {
    s.dragging = true;
    s.dragKind = TimelineState::DragKind::BOX_EDGE;
    s.dragButton = 0;
    s.dragStartX = pointer().x;
    s.dragStartY = pointer().y;
    s.dragValueScale = d.track >= 0 ? static_cast<float>(curvePerPixel(s.curveBox)) : 0.0f;
    s.boxHandle = handle;
    s.boxTrack = d.track;
    s.boxFirstRow = d.box.firstRow;
    s.boxLastRow = d.box.lastRow;
    s.boxLow = d.box.low;
    s.boxHigh = d.box.high;
    s.document.beginGesture();
}

void drawBox(ImDrawList* draw, const DrawnBox& d) {
    const ImU32 colour = IM_COL32(255, 230, 0, 200);
    draw->AddRect(ImVec2(d.left, d.top), ImVec2(d.right, d.bottom), colour);
    const float midX = (d.left + d.right) * 0.5f, midY = (d.top + d.bottom) * 0.5f;
    const auto handle = [&](float x, float y) {
        draw->AddRectFilled(ImVec2(x - HANDLE, y - HANDLE), ImVec2(x + HANDLE, y + HANDLE), colour);
    };
    const bool time = (d.edges & BOX_LEFT) != 0, value = (d.edges & BOX_TOP) != 0;
    if (time) {
        handle(d.left, midY);
        handle(d.right, midY);
    }
    if (value) {
        handle(midX, d.top);
        handle(midX, d.bottom);
    }
    if (time && value) {
        for (float x : {d.left, d.right}) {
            handle(x, d.top);
            handle(x, d.bottom);
        }
    }
}

} // namespace

bool boxMouse(TimelineState& s, float x0, float width, float lanesTop) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 m = io.MousePos;
    // A box reaching past the keys' columns leaves the names and the list's scrollbar theirs.
    if (s.dragging || s.band != TimelineState::Band::NONE || m.x < x0 - GRAB || m.x > x0 + width + GRAB ||
        !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
        return false;
    for (const DrawnBox& d : {curveBox(s), laneBox(s, x0, lanesTop)}) {
        const unsigned handle = handleAt(d, m);
        if (handle == NOWHERE || keyUnder(s, d, x0, m))
            continue;
        const bool sideways = handle & (BOX_LEFT | BOX_RIGHT), upright = handle & (BOX_TOP | BOX_BOTTOM);
        if (sideways || upright)
            ImGui::SetMouseCursor(sideways && upright
                                      ? (((handle & BOX_LEFT) != 0) == ((handle & BOX_TOP) != 0)
                                             ? ImGuiMouseCursor_ResizeNWSE
                                             : ImGuiMouseCursor_ResizeNESW)
                                  : sideways ? ImGuiMouseCursor_ResizeEW
                                             : ImGuiMouseCursor_ResizeNS);
        // Shift and Ctrl add to the selection, with a band or a click: the box leaves them be.
        if (!ImGui::IsMouseClicked(0) || io.KeyShift || io.KeyCtrl)
            return false;
        if (handle != BOX_INSIDE) {
            startEdgeDrag(s, d, handle);
            return true;
        }
        // Inside, as a drag of the box's first key: the keys move as a key drag moves them.
        KeyRef anchor = d.keys.front();
        for (const KeyRef& r : d.keys) {
            if (s.document.tracks()[r.track].keys[r.key].row == d.box.firstRow) {
                anchor = r;
                break;
            }
        }
        const float scale =
            d.track >= 0 ? static_cast<float>(curvePerPixel(s.curveBox)) : laneValueScale(s, anchor.track);
        startDrag(s, anchor.track, anchor.key, scale, d.track >= 0, false);
        return true;
    }
    return false;
}

void drawBoxes(const TimelineState& s, float x0, float width, float lanesTop, float lanesBottom) {
    // On the foreground: the box follows the selection, and the lanes' window is drawn after the panel's.
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const DrawnBox lanes = laneBox(s, x0, lanesTop);
    if (lanes.shown) {
        draw->PushClipRect(ImVec2(x0 - HANDLE, lanesTop), ImVec2(x0 + width + HANDLE, lanesBottom), true);
        drawBox(draw, lanes);
        draw->PopClipRect();
    }
    const DrawnBox curve = curveBox(s);
    if (curve.shown) {
        const TimelineState::CurveBox& c = s.curveBox;
        draw->PushClipRect(ImVec2(c.x0 - HANDLE, c.top), ImVec2(c.x0 + c.width + HANDLE, c.top + c.height),
                           true);
        drawBox(draw, curve);
        draw->PopClipRect();
    }
}

void dragBoxEdge(TimelineState& s) {
    // SDL's pointer, as for a key drag: the interface's may stand still under a grab.
    const ImVec2 m = pointer();
    const double rows = (m.x - s.dragStartX) / s.pixelsPerRow;
    const double value =
        s.boxTrack >= 0 ? -(m.y - s.dragStartY) * static_cast<double>(s.dragValueScale) : 0.0;
    const SelectionBox box{false, s.boxFirstRow, s.boxLastRow, s.boxLow, s.boxHigh};
    const BoxEdit edit = boxDrag(box, s.boxHandle, rows, value, ImGui::GetIO().KeyAlt);
    s.document.revertGesture();
    std::vector<KeyRef> keys;
    for (const KeyRef& r : s.selection.refs(s.document)) {
        if (s.boxTrack < 0 || r.track == s.boxTrack)
            keys.push_back(r);
    }
    applyBoxEdit(s.document, keys, edit, s.boxTrack >= 0 ? dragValueStep(s.dragValueScale) : 0.0);
}
