#include "timeline_lane_view.h"

#include "timeline_curve.h"
#include "music_position.h"
#include "timeline_drawing.h"
#include "timeline_gestures.h"
#include "timeline_menus.h"
#include "timeline_recording.h"
#include "timeline_selection.h"
#include "timeline_state.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// "(muted)" and the like, after its name.
std::string laneNote(const TimelineState& s, const TimelineLane& lane) {
    if (lane.track < 0)
        return "  (not in script)";
    if (s.mutes.muted.count(lane.name))
        return "  (muted)";
    if (s.mutes.soloed.count(lane.name))
        return "  (solo)";
    if (!s.mutes.soloed.empty() && s.mutes.kept.count(lane.name))
        return "  (structural)"; // plays on under a solo: it chooses what is shown
    return s.mutes.silenced(lane.name) ? "  (silent)" : "";
}

void markSilenced(const TimelineState& s, const TimelineLane& lane, float x0, float width, float top) {
    if (!s.mutes.silenced(lane.name))
        return;
    // Hatched over the lane: it plays as a track without keys.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(ImVec2(x0, top), ImVec2(x0 + width, top + LANE_HEIGHT - 2.0f), true);
    for (float x = x0 - LANE_HEIGHT; x < x0 + width; x += 12.0f)
        draw->AddLine(ImVec2(x, top + LANE_HEIGHT), ImVec2(x + LANE_HEIGHT, top), IM_COL32(200, 60, 60, 160));
    draw->PopClipRect();
}

// The curve, small, in a lane; its value range.
float drawLaneCurve(const TimelineState& s, const TimelineLane& lane, ImVec2 top, float width, float height) {
    const std::vector<track_key>& keys = s.document.tracks()[lane.track].keys;
    // The curve, small, scaled to the track's own keys.
    float low = 0.0f, high = 0.0f;
    for (const track_key& k : keys) {
        low = std::min(low, k.value);
        high = std::max(high, k.value);
    }
    if (high - low < 1e-6f)
        high = low + 1.0f;
    std::vector<ImVec2> points;
    for (float x = 0.0f; x <= width; x += 3.0f) {
        const double v = s.valueAt(lane, s.xToRow(top.x + x, top.x));
        points.emplace_back(top.x + x, top.y + height - 2.0f -
                                           static_cast<float>((v - low) / (high - low)) * (height - 4.0f));
    }
    ImGui::GetWindowDrawList()->AddPolyline(points.data(), static_cast<int>(points.size()),
                                            IM_COL32(110, 110, 140, 255), 0, 1.0f);
    return high - low;
}

// The lane's keys; the one under the pointer, or -1.
int drawLaneKeys(const TimelineState& s, const TimelineLane& lane, float x0, float width, float mid,
                 bool hovered) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const std::vector<track_key>& keys = s.document.tracks()[lane.track].keys;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    int hit = -1;
    for (size_t k = 0; k < keys.size(); k++) {
        const float x = s.rowToX(keys[k].row, x0);
        if (x < x0 - 6.0f || x > x0 + width + 6.0f)
            continue;
        const bool selected = s.selection.contains(s.document, KeyRef{lane.track, static_cast<int>(k)});
        const float r = selected ? 6.0f : 4.5f;
        draw->AddQuadFilled(ImVec2(x, mid - r), ImVec2(x + r, mid), ImVec2(x, mid + r), ImVec2(x - r, mid),
                            selected ? IM_COL32(255, 230, 0, 255) : interpColour(keys[k].type));
        if (hovered && std::fabs(mouse.x - x) <= 6.0f)
            hit = static_cast<int>(k);
    }
    return hit;
}

// The position under the pointer, in a small text beside it: on the foreground, as it changes with
// every move and the lanes' own drawing may be kept from frame to frame.
void positionReadout(const TimelineState& s, float x0) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const long row = std::max(0L, std::lround(s.xToRow(mouse.x, x0)));
    char text[96];
    std::snprintf(text, sizeof text, "row %ld  %s  %.2f s", row, formatMusicPosition(rowStart(row)).c_str(),
                  rowStart(row));
    const ImVec2 size = ImGui::CalcTextSize(text);
    ImVec2 at(mouse.x + 14.0f, mouse.y - size.y - 6.0f);
    if (at.x + size.x + 4.0f > ImGui::GetIO().DisplaySize.x)
        at.x = mouse.x - 14.0f - size.x; // at the window's right edge, left of the pointer
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    draw->AddRectFilled(ImVec2(at.x - 3.0f, at.y - 1.0f), ImVec2(at.x + size.x + 3.0f, at.y + size.y + 1.0f),
                        IM_COL32(20, 20, 28, 220), 3.0f);
    draw->AddText(at, IM_COL32(230, 230, 240, 255), text);
}

// A click on a lane chooses it and its key, or starts a rubber band; on a key, it starts a drag.
void clickLane(TimelineState& s, const TimelineLane& lane, int hit, float valueRange) {
    s.chosen = lane.name;
    const ImGuiIO& io = ImGui::GetIO();
    if (hit < 0) {
        // A press on empty lane space starts a rubber band.
        startBand(s, TimelineState::Band::LANES);
        return;
    }
    const KeyRef ref{lane.track, hit};
    const bool already = s.selection.contains(s.document, ref);
    if (io.KeyShift || io.KeyCtrl) {
        if (already && io.KeyCtrl)
            s.selection.remove(s.document, ref);
        else if (!already)
            s.selection.add(s.document, {ref});
    } else if (!already) {
        s.selection.set(s.document, {ref});
    }
    if (s.selection.any(s.document) && (already || !io.KeyCtrl))
        startDrag(s, lane.track, hit, valueRange / 100.0f, false, false);
}

void drawLane(TimelineState& s, const TimelineLane& lane, float x0, float width, float height) {
    const ImVec2 top(x0, ImGui::GetCursorScreenPos().y);
    ImGui::SetCursorScreenPos(top);
    ImGui::PushID(lane.name.c_str());
    ImGui::InvisibleButton("lane", ImVec2(width, height));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImGui::GetWindowDrawList()->AddRectFilled(top, ImVec2(x0 + width, top.y + height),
                                              lane.name == s.chosen ? IM_COL32(45, 45, 70, 220)
                                                                    : IM_COL32(28, 28, 34, 200));
    drawGrid(s, top, width, height);
    const bool idle = hovered && !s.dragging && s.band == TimelineState::Band::NONE;
    if (lane.track < 0) {
        if (idle)
            positionReadout(s, x0);
        return;
    }
    // Within the lane, and within the list's own clip, so nothing of a lane scrolled away shows
    // over the ruler.
    ImGui::GetWindowDrawList()->PushClipRect(top, ImVec2(x0 + width, top.y + height), true);
    const float valueRange = drawLaneCurve(s, lane, top, width, height);
    const int hit = drawLaneKeys(s, lane, x0, width, top.y + height * 0.5f, hovered);
    ImGui::GetWindowDrawList()->PopClipRect();
    drawTake(s, lane, top, width, height);
    if (hovered && ImGui::IsMouseClicked(0) && !s.dragging) // not when the selection's box took it
        clickLane(s, lane, hit, valueRange);
    else if (hovered && hit >= 0 && ImGui::IsMouseClicked(1))
        startDrag(s, lane.track, hit, valueRange / 100.0f, false, true);
    if (hovered && hit >= 0 && !s.dragging)
        keyTooltip(s, lane.track, hit);
    else if (idle)
        positionReadout(s, x0);
}

// The value at the playhead changes while the music plays: it goes over the panel's kept picture on
// the foreground list, within the lanes' view, so that the panel's own drawing stays the same. While
// a menu is open, or the pointer is over the names' column (whose tooltips open over the values
// below it), it stays in the panel, drawn under them.
void drawValue(const TimelineState& s, ImVec2 at, const char* value, float x0) {
    const ImU32 colour = IM_COL32(200, 220, 255, 255);
    ImDrawList* own = ImGui::GetWindowDrawList();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool overNames = mouse.x < x0 && mouse.y >= static_cast<float>(s.layout.panelTop);
    if (overNames || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
        own->AddText(at, colour, value);
        return;
    }
    ImDrawList* front = ImGui::GetForegroundDrawList();
    front->PushClipRect(own->GetClipRectMin(), own->GetClipRectMax());
    front->AddText(at, colour, value);
    front->PopClipRect();
}

void drawLaneRow(TimelineState& s, const TimelineLane& lane, int index, float x0, float width,
                 double playhead) {
    const float rowY = ImGui::GetCursorScreenPos().y;
    const float nameX = ImGui::GetCursorScreenPos().x;
    if (!ImGui::IsRectVisible(ImVec2(x0 - nameX + width, LANE_HEIGHT))) {
        // Scrolled out of view: only its place is kept, the frame pays nothing for it.
        ImGui::SetCursorScreenPos(ImVec2(nameX, rowY + LANE_HEIGHT));
        ImGui::Dummy(ImVec2(1.0f, 0.0f));
        return;
    }
    char value[32];
    std::snprintf(value, sizeof value, "%.3f", s.valueAt(lane, playhead));
    const std::string label = lane.name + laneNote(s, lane);
    ImGui::PushID(index);
    const float names = static_cast<float>(s.layout.nameWidth);
    const float fader = faderWidth(s, lane);
    if (ImGui::Selectable(label.c_str(), lane.name == s.chosen, 0,
                          ImVec2(names - 70.0f - fader, LANE_HEIGHT - 4.0f)))
        nameClicked(s, lane.name);
    laneMenu(s, lane);
    ImGui::PopID();
    drawFader(s, lane, ImVec2(nameX + names - 70.0f - fader, rowY), fader);
    drawValue(s, ImVec2(nameX + names - 66.0f, rowY), value, x0);
    if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(ImVec2(nameX + names - 70.0f, rowY),
                                                               ImVec2(nameX + names, rowY + LANE_HEIGHT)))
        ImGui::SetTooltip("%s at the playhead: %.9g%s", lane.name.c_str(), s.valueAt(lane, playhead),
                          lane.played != nullptr ? "" : "\n(the demo never reads it)");
    ImGui::SetCursorScreenPos(ImVec2(x0, rowY));
    drawLane(s, lane, x0, width, LANE_HEIGHT - 2.0f);
    markSilenced(s, lane, x0, width, rowY);
    if (lane.track >= 0)
        s.laneSpans.push_back(TimelineState::LaneSpan{lane.track, rowY, rowY + LANE_HEIGHT});
    ImGui::SetCursorScreenPos(ImVec2(nameX, rowY + LANE_HEIGHT));
    ImGui::Dummy(ImVec2(1.0f, 0.0f));
}

} // namespace

void drawLanes(TimelineState& s, const TimelineLanes& laneList, const TimelineLane* current, float x0,
               float width, double playhead) {
    const ImGuiIO& io = ImGui::GetIO();
    const std::vector<TimelineLane>& all = laneList.lanes;
    const std::vector<std::string>& groups = laneList.groups;
    // The wheel zooms over the lanes and scrolls the list over the names.
    ImGui::BeginChild("lanes", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoScrollWithMouse);
    if (ImGui::IsWindowHovered() && io.MousePos.x < x0 && io.MouseWheel != 0.0f)
        ImGui::SetScrollY(ImGui::GetScrollY() - io.MouseWheel * LANE_HEIGHT * 3.0f);
    int openGroup = -2;
    bool open = true;
    for (size_t i = 0; i < all.size(); i++) {
        const TimelineLane& lane = all[i];
        if (lane.group != openGroup) {
            openGroup = lane.group;
            // Every group has a header, the tracks without a "group:" too, so that each folds.
            const std::string& g = groups[openGroup];
            const std::string label = g.empty() ? "(no group)" : g;
            const auto at = std::find(s.folded.begin(), s.folded.end(), label);
            // Open unless the layout kept it folded; after that, as the header's clicks leave it.
            ImGui::SetNextItemOpen(at == s.folded.end(), ImGuiCond_Once);
            open = ImGui::CollapsingHeader((label + "###group" + g).c_str());
            if (open && at != s.folded.end())
                s.folded.erase(at);
            else if (!open && at == s.folded.end())
                s.folded.push_back(label);
        }
        if (open)
            drawLaneRow(s, lane, static_cast<int>(i), x0, width, playhead);
    }
    if (current != nullptr && current->track < 0 && current->played != nullptr) {
        if (ImGui::Button(("add track " + current->name + " to the script").c_str()))
            s.document.addTrack(current->name);
    }
    ImGui::EndChild();
}

void drawFilter(TimelineState& s, float x0, float top) {
    // At the foot of the names' column beside the curve, so the lanes keep their place.
    const ImVec2 back = ImGui::GetCursorScreenPos();
    const float names = static_cast<float>(s.layout.nameWidth);
    ImGui::SetCursorScreenPos(
        ImVec2(x0 - names, top + static_cast<float>(s.layout.curveHeight) - ImGui::GetFrameHeight()));
    ImGui::SetNextItemWidth(names - 50.0f);
    ImGui::InputText("filter", s.filterText, sizeof s.filterText);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("show only the lanes whose names hold every word typed, in any case\n"
                          "(\"sun g\" finds sky:sun.g)");
    ImGui::SetCursorScreenPos(back);
}

TimelineLanes filtered(const TimelineState& s, const TimelineLanes& all) {
    if (s.filterText[0] == '\0')
        return all;
    TimelineLanes kept;
    kept.groups = all.groups;
    for (int i : filterLanes(all, s.filterText))
        kept.lanes.push_back(all.lanes[i]);
    return kept;
}
