#include "timeline_curve.h"

#include "music_position.h"
#include "timeline_drawing.h"
#include "timeline_gestures.h"
#include "timeline_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The added curves' colours, in the order added; the chosen curve is white.
const ImU32 OVERLAY_COLOURS[] = {IM_COL32(255, 140, 90, 255),  IM_COL32(110, 200, 255, 255),
                                 IM_COL32(150, 230, 110, 255), IM_COL32(230, 130, 230, 255),
                                 IM_COL32(240, 210, 90, 255),  IM_COL32(120, 230, 210, 255)};
constexpr ImU32 CHOSEN_COLOUR = IM_COL32(255, 255, 255, 255);

// A curve as the view draws it: its samples two pixels apart and the range they and its keys in
// view take.
struct Sampled {
    const TimelineLane* lane;
    ImU32 colour;
    std::vector<double> values;
    double low, high;
};

Sampled sample(const TimelineState& s, const TimelineLane& lane, ImU32 colour, float x0, float width) {
    Sampled c{&lane, colour, {}, 0.0, 0.0};
    for (float x = 0.0f; x <= width; x += 2.0f)
        c.values.push_back(s.valueAt(lane, s.xToRow(x0 + x, x0)));
    c.low = *std::min_element(c.values.begin(), c.values.end());
    c.high = *std::max_element(c.values.begin(), c.values.end());
    // A key between two samples of the curve can stand above or below all of them.
    if (lane.track >= 0) {
        for (const track_key& k : s.document.tracks()[lane.track].keys) {
            const float x = s.rowToX(k.row, x0);
            if (x >= x0 && x <= x0 + width) {
                c.low = std::min(c.low, static_cast<double>(k.value));
                c.high = std::max(c.high, static_cast<double>(k.value));
            }
        }
    }
    return c;
}

void widenFlat(double& low, double& high) {
    if (high - low < 1e-6) {
        low -= 0.5;
        high += 0.5;
    }
}

// The strip in the spacing below the view: dragged, the view's bottom follows the pointer.
void curveSplitter(TimelineState& s, float x0, float width, float top, float bottom) {
    const ImVec2 back = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(x0, bottom));
    ImGui::InvisibleButton("curve splitter", ImVec2(width, static_cast<float>(TimelineMeasure::SPACING)));
    const bool held = ImGui::IsItemActive(), letGo = ImGui::IsItemDeactivated();
    if (held || ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
        ImGui::GetForegroundDrawList()->AddRectFilled(
            ImVec2(x0, bottom), ImVec2(x0 + width, bottom + TimelineMeasure::SPACING),
            held ? IM_COL32(120, 120, 150, 255) : IM_COL32(80, 80, 96, 255));
    }
    ImGui::SetCursorScreenPos(back);
    if (held) {
        // SDL's pointer, as for the panel's splitter: the interface's may stand still under a grab.
        const float y = pointer().y - TimelineMeasure::SPACING * 0.5f;
        s.askedCurveHeight = std::max(1, static_cast<int>(std::lround(y - top)));
    } else if (letGo) {
        // What the panel allowed when let go; kept when the panel is made shorter, so that the view
        // comes back to it when the panel is made taller again.
        s.askedCurveHeight = s.layout.curveHeight;
    }
}

// The row, the time and the value under the pointer, on the chosen curve's axis.
void readout(const TimelineState& s) {
    const TimelineState::CurveBox& c = s.curveBox;
    const ImVec2 m = ImGui::GetIO().MousePos;
    if (m.x < c.x0 || m.x > c.x0 + c.width || m.y < c.top || m.y > c.top + c.height ||
        !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
        return;
    const long row = std::lround(s.xToRow(m.x, c.x0));
    const double value = c.low + (c.top + c.height - 4.0f - m.y) * (c.high - c.low) / (c.height - 8.0f);
    char text[128];
    std::snprintf(text, sizeof text, "row %ld  %s  %.2f s  value %.4g", row,
                  formatMusicPosition(rowStart(row)).c_str(), rowStart(row), value);
    // Along the view's top edge beside the pointer, clear of a key's tooltip below it.
    const ImVec2 size = ImGui::CalcTextSize(text);
    const float x = std::clamp(m.x + 12.0f, c.x0, std::max(c.x0, c.x0 + c.width - size.x));
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    draw->AddRectFilled(ImVec2(x - 2.0f, c.top), ImVec2(x + size.x + 2.0f, c.top + size.y),
                        IM_COL32(0, 0, 0, 200));
    draw->AddText(ImVec2(x, c.top), IM_COL32(255, 255, 255, 255), text);
}

} // namespace

void nameClicked(TimelineState& s, const std::string& name) {
    if (!ImGui::GetIO().KeyAlt) {
        s.chosen = name;
        return;
    }
    const auto at = std::find(s.overlaid.begin(), s.overlaid.end(), name);
    if (at != s.overlaid.end())
        s.overlaid.erase(at);
    else
        s.overlaid.push_back(name);
}

void drawCurve(TimelineState& s, const TimelineLane* lane, float x0, float width) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float boxHeight = static_cast<float>(s.layout.curveHeight);
    ImGui::Dummy(ImVec2(x0 - top.x + width, boxHeight));
    draw->AddRectFilled(ImVec2(x0, top.y), ImVec2(x0 + width, top.y + boxHeight), IM_COL32(20, 20, 26, 230));
    curveSplitter(s, x0, width, top.y, top.y + boxHeight);
    // The chosen curve last, over the others; an added lane that is chosen is drawn once, as chosen.
    std::vector<Sampled> curves;
    size_t colour = 0;
    for (const std::string& name : s.overlaid) {
        const int at = s.frameLanes.find(name);
        const ImU32 own = OVERLAY_COLOURS[colour++ % (sizeof OVERLAY_COLOURS / sizeof OVERLAY_COLOURS[0])];
        if (at >= 0 && (lane == nullptr || name != lane->name))
            curves.push_back(sample(s, s.frameLanes.lanes[at], own, x0, width));
    }
    if (lane != nullptr)
        curves.push_back(sample(s, *lane, CHOSEN_COLOUR, x0, width));
    if (lane == nullptr)
        draw->AddText(ImVec2(top.x, top.y), IM_COL32(180, 180, 180, 255),
                      "click a track's name\nto see its curve");
    if (curves.empty())
        return;
    // One axis for all, or each curve on its own.
    double sharedLow = curves.front().low, sharedHigh = curves.front().high;
    for (Sampled& c : curves) {
        sharedLow = std::min(sharedLow, c.low);
        sharedHigh = std::max(sharedHigh, c.high);
    }
    widenFlat(sharedLow, sharedHigh);
    for (Sampled& c : curves) {
        if (s.normalised)
            widenFlat(c.low, c.high);
        else {
            c.low = sharedLow;
            c.high = sharedHigh;
        }
    }
    const auto yOf = [&](double v, const Sampled& c) {
        return top.y + boxHeight - 4.0f -
               static_cast<float>((v - c.low) / (c.high - c.low)) * (boxHeight - 8.0f);
    };
    std::vector<ImVec2> points;
    for (const Sampled& c : curves) {
        points.clear();
        for (size_t i = 0; i < c.values.size(); i++)
            points.emplace_back(x0 + 2.0f * static_cast<float>(i), yOf(c.values[i], c));
        draw->AddPolyline(points.data(), static_cast<int>(points.size()), c.colour, 0, 1.5f);
    }
    // The added lanes' names in their colours and the scale's kind, in the view's top right corner.
    float y = top.y;
    const char* kind = s.normalised ? "each normalised (N)" : "shared scale (N)";
    draw->AddText(ImVec2(x0 + width - ImGui::CalcTextSize(kind).x - 4.0f, y), IM_COL32(150, 150, 160, 255),
                  kind);
    for (const Sampled& c : curves) {
        if (c.lane == lane)
            continue;
        y += TimelineMeasure::LINE;
        char label[160];
        if (s.normalised)
            std::snprintf(label, sizeof label, "%s  %.4g..%.4g", c.lane->name.c_str(), c.low, c.high);
        else
            std::snprintf(label, sizeof label, "%s", c.lane->name.c_str());
        draw->AddText(ImVec2(x0 + width - ImGui::CalcTextSize(label).x - 4.0f, y), c.colour, label);
    }
    if (lane == nullptr)
        return;
    const Sampled& chosen = curves.back();
    s.curveBox =
        TimelineState::CurveBox{true, lane->track, x0, top.y, width, boxHeight, chosen.low, chosen.high};
    // The axis's ends: the top beside it, the foot as low as the filter below it leaves room for.
    char range[96];
    std::snprintf(range, sizeof range, "%s\n%.4g", lane->name.c_str(), chosen.high);
    draw->AddText(ImVec2(top.x, top.y), IM_COL32(200, 200, 200, 255), range);
    std::snprintf(range, sizeof range, "%.4g", chosen.low);
    const float foot = std::max(top.y + 2.0f * TimelineMeasure::LINE,
                                top.y + boxHeight - ImGui::GetFrameHeight() - TimelineMeasure::LINE);
    draw->AddText(ImVec2(top.x, foot), IM_COL32(200, 200, 200, 255), range);
    if (lane->track >= 0) {
        // Markers stay inside the box, off the line above it.
        draw->PushClipRect(ImVec2(x0, top.y), ImVec2(x0 + width, top.y + boxHeight), true);
        const std::vector<track_key>& keys = s.document.tracks()[lane->track].keys;
        for (size_t k = 0; k < keys.size(); k++) {
            const float x = s.rowToX(keys[k].row, x0);
            const bool selected = s.selection.contains(s.document, KeyRef{lane->track, static_cast<int>(k)});
            if (x >= x0 && x <= x0 + width)
                draw->AddCircleFilled(ImVec2(x, yOf(keys[k].value, chosen)), selected ? 4.5f : 3.0f,
                                      selected ? IM_COL32(255, 230, 0, 255) : interpColour(keys[k].type));
        }
        draw->PopClipRect();
    }
    readout(s);
}

void curveMouse(TimelineState& s) {
    if (!s.curveBox.shown || s.curveBox.track < 0 || s.dragging || s.band != TimelineState::Band::NONE)
        return;
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = io.MousePos;
    const TimelineState::CurveBox& c = s.curveBox;
    if (mouse.x < c.x0 || mouse.x > c.x0 + c.width || mouse.y < c.top || mouse.y > c.top + c.height ||
        !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
        return;
    const double perPixel = (c.high - c.low) / (c.height - 8.0f);
    const auto yOf = [&](double v) {
        return c.top + c.height - 4.0f - static_cast<float>((v - c.low) / perPixel);
    };
    const std::vector<track_key>& keys = s.document.tracks()[c.track].keys;
    int hit = -1;
    for (size_t k = 0; k < keys.size(); k++) {
        if (std::fabs(s.rowToX(keys[k].row, c.x0) - mouse.x) <= 6.0f &&
            std::fabs(yOf(keys[k].value) - mouse.y) <= 6.0f)
            hit = static_cast<int>(k);
    }
    if (hit >= 0)
        keyTooltip(s, c.track, hit);
    const bool left = ImGui::IsMouseClicked(0), right = ImGui::IsMouseClicked(1);
    if (!left && !right)
        return;
    if (hit < 0) {
        if (left)
            startBand(s, TimelineState::Band::CURVE);
        return;
    }
    const KeyRef ref{c.track, hit};
    if (left && !s.selection.contains(s.document, ref)) {
        if (io.KeyShift || io.KeyCtrl)
            s.selection.add(s.document, {ref});
        else
            s.selection.set(s.document, {ref});
    }
    startDrag(s, c.track, hit, static_cast<float>(perPixel), true, right);
}
