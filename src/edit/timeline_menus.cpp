/*
 * Draws the timeline's context menus and typed fields and applies what is entered there to the
 * document, the mutes or the selection. Whatever must outlast a frame, such as the text buffers,
 * the section a menu was opened for and the flags of open fields, lives in TimelineState. Edits
 * are made while drawing, except that a track's deletion is only noted by its menu and carried out
 * by deleteTrackAfterFrame once drawing is over.
 */
#include "timeline_menus.h"

#include "music_position.h"
#include "script_file.h"
#include "timeline_gestures.h"
#include "timeline_selection.h"
#include "timeline_state.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A field for typed text, given the keyboard once: asking every frame would select the text again
// under the typing. Enter comes through claimedKey: every press, however short, and after the text.
void typedField(const char* label, char* text, size_t size, bool& focus, ImGuiInputTextFlags flags) {
    // The focus request applies to the next widget, so it has to come before InputText.
    if (focus)
        ImGui::SetKeyboardFocusHere();
    focus = false;
    ImGui::SetNextItemWidth(160.0f);
    ImGui::InputText(label, text, size, flags);
}

} // namespace

// The popup belongs to the item drawn last, so this must directly follow the lane's name, as in
// drawLaneRow.
void laneMenu(TimelineState& s, const TimelineLane& lane) {
    if (!ImGui::BeginPopupContextItem("lane menu"))
        return;
    if (lane.track >= 0) {
        // The name is copied in only on the frame the menu appears; doing it on later frames would
        // overwrite the typing.
        if (ImGui::IsWindowAppearing()) {
            std::snprintf(s.nameText, sizeof s.nameText, "%s", lane.name.c_str());
            ImGui::SetKeyboardFocusHere();
        }
        ImGui::InputText("name (Enter renames)", s.nameText, sizeof s.nameText,
                         ImGuiInputTextFlags_AutoSelectAll);
        if (s.takeEnter()) {
            // The chosen lane is remembered by name, so a successful rename has to carry s.chosen
            // along, or the choice would point to a name that is gone.
            const int track = s.document.findTrack(lane.name);
            if (s.document.renameTrack(track, s.nameText) && s.chosen == lane.name)
                s.chosen = s.nameText;
            ImGui::CloseCurrentPopup();
        }
        // Deleted once the frame is drawn: the frame's lanes, spans and curve point into the
        // document by track index, and a track gone in the middle of it would leave them pointing
        // past its end.
        if (ImGui::MenuItem("delete the track"))
            s.deleteAfterFrame = lane.name;
    }
    // The members come from this frame's lanes, and lane.group indexes that same list's groups, so
    // the lane passed in must stem from it too.
    std::vector<std::string> group;
    for (const TimelineLane& l : s.frameLanes.lanes) {
        if (l.group == lane.group)
            group.push_back(l.name);
    }
    const std::string& groupName = s.frameLanes.groups[lane.group];
    if (ImGui::MenuItem("mute", nullptr, s.mutes.muted.count(lane.name) > 0))
        TrackMutes::toggle(s.mutes.muted, {lane.name});
    if (ImGui::MenuItem("solo", nullptr, s.mutes.soloed.count(lane.name) > 0))
        TrackMutes::toggle(s.mutes.soloed, {lane.name});
    if (ImGui::MenuItem(("mute the group " + groupName).c_str()))
        TrackMutes::toggle(s.mutes.muted, group);
    if (ImGui::MenuItem(("solo the group " + groupName).c_str()))
        TrackMutes::toggle(s.mutes.soloed, group);
    ImGui::EndPopup();
}

// Follows the item it belongs to, since the right click is tested on the item drawn last. A
// negative near means that no section is under the pointer.
void sectionMenu(TimelineState& s, int near, float x0) {
    const ImGuiIO& io = ImGui::GetIO();
    const std::vector<ScriptSection>& sections = s.document.sections();
    // A right click: a new section there, or the one under the pointer renamed or deleted.
    if (ImGui::IsItemClicked(1)) {
        // Section and row are fixed at the click, because the pointer moves on while the menu is
        // open. The row is rounded to the nearest and held at 0 or above: 12.6 gives 13, -3.2
        // gives 0.
        s.menuSection = near;
        s.menuRow = static_cast<int>(std::max(0L, std::lround(s.xToRow(io.MousePos.x, x0))));
        std::snprintf(s.nameText, sizeof s.nameText, "%s", near >= 0 ? sections[near].name.c_str() : "");
        ImGui::OpenPopup("section menu");
    }
    if (ImGui::BeginPopup("section menu")) {
        if (ImGui::IsWindowAppearing())
            ImGui::SetKeyboardFocusHere();
        // Tested anew each frame against the current count, so an index past the end is never used
        // to rename or delete; the menu then offers to add a section at menuRow.
        const bool known = s.menuSection >= 0 && s.menuSection < static_cast<int>(sections.size());
        if (!known)
            ImGui::Text("a section at %s", formatMusicPosition(rowStart(s.menuRow)).c_str());
        ImGui::InputText(known ? "name (Enter renames)" : "name (Enter adds it)", s.nameText,
                         sizeof s.nameText, ImGuiInputTextFlags_AutoSelectAll);
        if (s.takeEnter()) {
            if (known)
                s.document.renameSection(s.menuSection, s.nameText);
            else
                s.document.addSection(s.menuRow, s.nameText);
            ImGui::CloseCurrentPopup();
        }
        if (known && ImGui::MenuItem("delete the section")) {
            s.document.deleteSection(s.menuSection);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

void drawValueField(TimelineState& s) {
    if (!s.editingValue)
        return;
    typedField("value (Enter sets it; an empty field leaves it)", s.valueText, sizeof s.valueText,
               s.focusValue, ImGuiInputTextFlags_CharsScientific | ImGuiInputTextFlags_AutoSelectAll);
    // Handled after the field is drawn, so that text typed in this same frame is already in the
    // buffer.
    if (s.commitValue) {
        char* end = nullptr;
        const float v = std::strtof(s.valueText, &end);
        // The whole text must be one finite number: an empty field, "1.5x", "inf" and the
        // overflowing "1e50" all change nothing. The field closes either way.
        if (end != s.valueText && *end == '\0' && std::isfinite(v))
            s.document.setValue(s.selection.refs(s.document), v);
        s.editingValue = false;
        s.commitValue = false;
    }
}

void drawScaleField(TimelineState& s) {
    if (!s.editingScale)
        return;
    typedField("scale by TIME [VALUE [AROUND]] (time around the playhead, value around the mean)",
               s.scaleText, sizeof s.scaleText, s.focusScale, ImGuiInputTextFlags_AutoSelectAll);
    if (!s.takeEnter())
        return;
    s.editingScale = false;
    // Words left out keep these defaults: "2" doubles the times and leaves the values, "2 0.5"
    // also halves each value's distance from the selection's mean, and "2 0.5 1" does so around 1
    // instead.
    double factors[3] = {1.0, 1.0, meanValue(s.document, s.selection.refs(s.document))};
    std::istringstream in(s.scaleText);
    std::string word;
    for (int i = 0; i < 3 && in >> word; i++) {
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        if (end == word.c_str() || *end != '\0' || !std::isfinite(v))
            return; // not numbers: nothing changes
        factors[i] = v;
    }
    // The row pivot is passed through the state and not as an argument, so it has to be set before
    // the call. It is taken at Enter, not when the field was opened.
    s.scaleRowPivot = s.playRow();
    scaleSelection(s, factors[0], factors[1], factors[2], 0.0);
}

void applyMutes(TimelineState& s) {
    std::set<std::string> silent;
    if (!s.mutes.empty()) {
        for (const ScriptTrack& t : s.document.tracks()) {
            if (s.mutes.silenced(t.name))
                silent.insert(t.name);
        }
    }
    // Called with an empty set too, so that lifting the last mute also reaches the file.
    s.file.setSilenced(silent);
}

void deleteTrackAfterFrame(TimelineState& s) {
    if (s.deleteAfterFrame.empty())
        return;
    // The track is looked up by name only now, as its index may have changed since the menu noted
    // it. Clearing the name afterwards makes one request delete once.
    s.document.deleteTrack(s.document.findTrack(s.deleteAfterFrame));
    s.deleteAfterFrame.clear();
}
