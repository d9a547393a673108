#include "timeline_curve.h"

#include "timeline_drawing.h"
#include "timeline_gestures.h"
#include "timeline_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

void drawCurve(TimelineState& s, const TimelineLane* lane, float x0, float width) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float boxHeight = static_cast<float>(s.layout.curveHeight);
    ImGui::Dummy(ImVec2(x0 - top.x + width, boxHeight));
    draw->AddRectFilled(ImVec2(x0, top.y), ImVec2(x0 + width, top.y + boxHeight), IM_COL32(20, 20, 26, 230));
    if (lane == nullptr) {
        draw->AddText(ImVec2(top.x, top.y), IM_COL32(180, 180, 180, 255),
                      "click a track's name\nto see its curve");
        return;
    }
    // The value axis fits what is in view.
    std::vector<double> values;
    for (float x = 0.0f; x <= width; x += 2.0f)
        values.push_back(s.valueAt(*lane, s.xToRow(x0 + x, x0)));
    double low = *std::min_element(values.begin(), values.end());
    double high = *std::max_element(values.begin(), values.end());
    // A key between two samples of the curve can stand above or below all of them.
    if (lane->track >= 0) {
        for (const track_key& k : s.document.tracks()[lane->track].keys) {
            const float x = s.rowToX(k.row, x0);
            if (x >= x0 && x <= x0 + width) {
                low = std::min(low, static_cast<double>(k.value));
                high = std::max(high, static_cast<double>(k.value));
            }
        }
    }
    if (high - low < 1e-6) {
        low -= 0.5;
        high += 0.5;
    }
    const auto yOf = [&](double v) {
        return top.y + boxHeight - 4.0f - static_cast<float>((v - low) / (high - low)) * (boxHeight - 8.0f);
    };
    s.curveBox = TimelineState::CurveBox{true, lane->track, x0, top.y, width, boxHeight, low, high};
    std::vector<ImVec2> points;
    for (size_t i = 0; i < values.size(); i++)
        points.emplace_back(x0 + 2.0f * static_cast<float>(i), yOf(values[i]));
    draw->AddPolyline(points.data(), static_cast<int>(points.size()), IM_COL32(255, 255, 255, 255), 0, 1.5f);
    char range[96];
    std::snprintf(range, sizeof range, "%s\n%.4g\n\n\n%.4g", lane->name.c_str(), high, low);
    draw->AddText(ImVec2(top.x, top.y), IM_COL32(200, 200, 200, 255), range);
    if (lane->track >= 0) {
        // Markers stay inside the box, off the line above it.
        draw->PushClipRect(ImVec2(x0, top.y), ImVec2(x0 + width, top.y + boxHeight), true);
        const std::vector<track_key>& keys = s.document.tracks()[lane->track].keys;
        for (size_t k = 0; k < keys.size(); k++) {
            const float x = s.rowToX(keys[k].row, x0);
            const bool selected = s.selection.contains(s.document, KeyRef{lane->track, static_cast<int>(k)});
            if (x >= x0 && x <= x0 + width)
                draw->AddCircleFilled(ImVec2(x, yOf(keys[k].value)), selected ? 4.5f : 3.0f,
                                      selected ? IM_COL32(255, 230, 0, 255) : interpColour(keys[k].type));
        }
        draw->PopClipRect();
    }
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
