/*
 * Runs edit mode's timeline panel: turns keys into edits, lays out and draws the panel once a
 * frame, and carries its view settings to and from the saved layout. The pieces share one
 * TimelineState, which the drawing and gesture functions called here read and change in turn. Key
 * events only set state or edit; draw() then works down the window from the status line to the
 * lanes, so each part starts where the cursor was left by the one before. A script that does not
 * parse leaves just a message in the window, and editing keys are then ignored.
 */
#include "timeline_panel.h"

#include "demo.h"
#include "musical_grid.h"
#include "script_file.h"
#include "timeline_box.h"
#include "timeline_curve.h"
#include "timeline_drawing.h"
#include "timeline_gestures.h"
#include "timeline_history.h"
#include "timeline_lane_view.h"
#include "timeline_menus.h"
#include "timeline_recording.h"
#include "timeline_ruler.h"
#include "transport.h"
#include "view_layout.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

TimelinePanel::TimelinePanel(Demo& demo, Transport& transport, ScriptFile& file)
    : state(demo, transport, file) {}

TimelinePanel::Action TimelinePanel::handleKey(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN)
        return Action::IGNORED;
    const SDL_Keycode key = event.key.keysym.sym;
    const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
    const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    // Tested before the check below, since T also has to open a hidden panel. Ctrl+T is not a
    // toggle and goes on to controlKey.
    if (key == SDLK_t && !ctrl) {
        state.shown = !state.shown;
        return Action::USED;
    }
    if (!state.shown || !state.file.isLoaded())
        return Action::IGNORED;
    // Recording gets plain keys first: Up and Down are taken only while the chosen track is armed,
    // and otherwise fall through to plainKey. Ctrl+R skips this and reaches controlKey.
    if (!ctrl && recordingKey(state, key, shift, event.key.repeat != 0))
        return Action::USED;
    const bool used = ctrl ? controlKey(state, key, shift) : plainKey(state, key);
    return used ? Action::USED : Action::IGNORED;
}

void TimelinePanel::claimedKey(const SDL_Event& event) {
    const SDL_Keycode key = event.key.keysym.sym;
    // Both flags wait for the next draw(). Enter commits a value only while its field is open, but
    // is marked as claimed in either case.
    if (state.editingValue && (key == SDLK_RETURN || key == SDLK_KP_ENTER))
        state.commitValue = true;
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER)
        state.enterClaimed = true;
}

void TimelinePanel::endDrag() {
    endKeyDrag(state);
}

void TimelinePanel::restoreLayout(const ViewLayout& layout) {
    state.askedHeight = layout.panelHeight;
    state.askedCurveHeight = layout.curveHeight;
    // A zoom or scroll absent from the layout leaves the state's present value alone.
    if (layout.zoom)
        state.pixelsPerRow = *layout.zoom;
    if (layout.scroll) {
        // The view stays where it was left until the next seek, rather than jumping to the playhead.
        state.viewRow = *layout.scroll;
        state.following = false;
        // Without this the first followPlayhead would measure the distance from the old
        // lastPlayhead, could take it for a seek, and would turn following on again.
        state.lastPlayhead = state.transport.getTime() * MusicalGrid::ROW_RATE;
    }
    state.folded = layout.folded;
    state.chosen = layout.chosen;
    // toggleArm flips, so a track already armed, or listed twice, would be disarmed without the
    // test.
    for (const std::string& track : layout.armed) {
        if (!state.recorder.isArmed(track))
            state.recorder.toggleArm(track);
    }
    // Cuts a filter longer than the buffer and still ends it with a zero; the "%s" keeps percent
    // signs in it literal.
    std::snprintf(state.filterText, sizeof state.filterText, "%s", layout.filter.c_str());
}

void TimelinePanel::keepLayout(ViewLayout& layout) const {
    if (!everShown)
        return;
    layout.panelHeight = state.askedHeight;
    layout.curveHeight = state.askedCurveHeight;
    // The default zoom is no choice worth a line.
    if (state.pixelsPerRow != TimelineState::DEFAULT_ZOOM || layout.zoom)
        layout.zoom = state.pixelsPerRow;
    // Written even when the view was never scrolled, so a restore from this layout starts with
    // following off.
    layout.scroll = state.viewRow;
    layout.folded = state.folded;
    layout.chosen = state.chosen;
    layout.armed = state.recorder.armed();
    layout.filter = state.filterText;
}

void TimelinePanel::draw() {
    everShown = everShown || state.shown;
    // beginWindow has already ended its window when it returns false, so this path must not call
    // ImGui::End again. A claimed Enter is dropped here too, or it would linger until the panel is
    // next drawn.
    if (!state.shown || !beginWindow()) {
        state.enterClaimed = false;
        return;
    }
    drawStatusLine();
    drawValueField(state);
    drawScaleField(state);

    // The lane names take the left column; x0 is the screen x of viewRow for the curve, ruler,
    // music and lanes alike, which keeps their rows aligned. Measured after the status line and
    // fields.
    const float names = static_cast<float>(state.layout.nameWidth);
    const float x0 = ImGui::GetCursorScreenPos().x + names;
    const float width = std::max(50.0f, ImGui::GetContentRegionAvail().x - names);
    const double playhead = state.transport.getTime() * MusicalGrid::ROW_RATE;
    followPlayhead(playhead, width);
    state.lastWidth = width;

    state.mutes.kept = structuralTracks(state.document);
    // Kept in the state because recordFrame looks up the chosen lane there by name, even when the
    // filter hides it.
    state.frameLanes = state.lanes();
    const TimelineLanes laneList = filtered(state, state.frameLanes);
    // Points into laneList, which lives to the end of draw(). It stays null when nothing is chosen
    // or the filter hides the chosen lane.
    const TimelineLane* current = nullptr;
    for (const TimelineLane& lane : laneList.lanes) {
        if (lane.name == state.chosen)
            current = &lane;
    }
    const float curveTop = ImGui::GetCursorScreenPos().y;
    state.curveBox.shown = false;
    drawCurve(state, current, x0, width);
    drawFilter(state, x0, curveTop);
    drawRuler(state, x0, width);
    drawMusic(state, x0, width);
    handleWheel(state, x0, curveTop);
    // handleWheel may have changed the scroll or zoom, so the view is limited again before the
    // lanes are placed by it.
    const TimelineView held =
        limitView(TimelineView{state.viewRow, state.pixelsPerRow}, width, state.endRow());
    state.viewRow = held.firstRow;
    state.pixelsPerRow = held.pixelsPerRow;
    const float lanesTop = ImGui::GetCursorScreenPos().y;
    boxMouse(state, x0, width, lanesTop);
    state.laneSpans.clear();
    recordFrame(state); // before the lanes, so that they show this frame's take and held values
    drawLanes(state, laneList, current, x0, width, playhead);
    drawBoxes(
        state, x0, width, lanesTop,
        static_cast<float>(state.layout.panelTop + state.layout.panelHeight - TimelineMeasure::PADDING));
    curveMouse(state);
    rubberBand(state, x0);
    applyMutes(state);

    // The playhead across the curve, the ruler and the lanes.
    const float px = state.rowToX(playhead, x0);
    // The foreground list is not clipped to the panel, so without this test a playhead scrolled
    // out of view would be drawn across the names.
    if (px >= x0 && px <= x0 + width)
        ImGui::GetForegroundDrawList()->AddLine(
            ImVec2(px, curveTop), ImVec2(px, ImGui::GetIO().DisplaySize.y), IM_COL32(255, 60, 60, 255), 2.0f);
    dragKeys(state);
    // Lanes refer to tracks by index: with track 2 removed earlier, a lane holding 3 would read
    // another track's keys for the rest of the frame.
    deleteTrackAfterFrame(state);
    state.enterClaimed = false;
    ImGui::End();
    if (state.historyShown)
        drawHistory(state);
}

bool TimelinePanel::beginWindow() {
    const ImGuiIO& io = ImGui::GetIO();
    state.layout = layoutTimeline(static_cast<int>(io.DisplaySize.x), static_cast<int>(io.DisplaySize.y),
                                  state.askedHeight, state.demo.getWidth(), state.demo.getHeight(),
                                  state.askedCurveHeight);
    // Needs the layout just computed, and is a window of its own, so it comes before the panel's
    // Begin. A height dragged here takes effect in the next frame's layout.
    drawSplitter();
    ImGui::SetNextWindowPos(ImVec2(0.0f, static_cast<float>(state.layout.panelTop)));
    ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x, static_cast<float>(state.layout.panelHeight)));
    ImGui::SetNextWindowBgAlpha(1.0f);
    // ImGui identifies a window by the part from "###" on, so the title can gain "(unsaved)" and
    // remain the same window.
    const std::string title =
        "timeline  " + state.file.path() + (state.file.isModified() ? "  (unsaved)" : "") + WINDOW_ID;
    ImGui::Begin(title.c_str(), nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    if (state.file.isLoaded())
        return true;
    ImGui::TextUnformatted(
        (state.file.path() + " does not parse: fix it in a text editor, the panel follows").c_str());
    ImGui::End();
    return false;
}

void TimelinePanel::drawStatusLine() {
    // One line, so that the lanes below never shift: a conflict, else the last message, else the keys.
    const std::string& message = state.file.lastMessage();
    if (state.file.hasConflict()) {
        const std::string status = state.file.statusLine();
        // Shows the status from the file's path to the end of that line, or from the beginning
        // when the path is not in it.
        const size_t at = status.find(state.file.path());
        const std::string line = status.substr(at == std::string::npos ? 0 : at);
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.2f, 1.0f), "%s", line.substr(0, line.find('\n')).c_str());
    } else
        ImGui::TextUnformatted(
            (message.empty()
                 ? recordingStatus(state) +
                       std::string("I insert  Del delete  1-4 step/linear/smooth/ramp  "
                                   "Enter value  Ctrl+C/V  Ctrl+Z/Shift+Z  Ctrl+S save  Ctrl+R take file  "
                                   "+/- zoom  wheel zoom, Shift+wheel scroll")
                 : message)
                .c_str());
}

void TimelinePanel::drawSplitter() {
    // A strip of its own between the picture and the panel: dragged, the panel follows the pointer.
    const float width = ImGui::GetIO().DisplaySize.x;
    ImGui::SetNextWindowPos(ImVec2(0.0f, static_cast<float>(state.layout.splitterTop)));
    ImGui::SetNextWindowSize(ImVec2(width, static_cast<float>(TimelineMeasure::SPLITTER)));
    // Begin reads both: padding would shift the button off the strip, and ImGui's default minimum
    // size could make the window taller than it. The pop after End must match the two pushes.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::Begin("###splitter", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::InvisibleButton("split", ImVec2(width, static_cast<float>(TimelineMeasure::SPLITTER)));
    // Stays true while the button is held, even when the pointer leaves the strip, so a fast drag
    // is not lost.
    const bool held = ImGui::IsItemActive();
    if (held || ImGui::IsItemHovered())
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    const float top = static_cast<float>(state.layout.splitterTop);
    ImGui::GetWindowDrawList()->AddRectFilled(
        ImVec2(0.0f, top), ImVec2(width, top + TimelineMeasure::SPLITTER),
        held ? IM_COL32(120, 120, 150, 255) : IM_COL32(60, 60, 72, 255));
    ImGui::End();
    ImGui::PopStyleVar(2);
    if (held) {
        // SDL's pointer, as for a key drag: the interface's may stand still under a grab.
        const float y = pointer().y + TimelineMeasure::SPLITTER * 0.5f;
        // The panel's height is what lies below the strip's middle: in a window 1000 high, with a
        // strip of 8 and the pointer at 700, y is 704 and 296 is asked. At least 1, since the
        // branch below takes 0 as no height asked for.
        state.askedHeight = std::max(1, static_cast<int>(std::lround(ImGui::GetIO().DisplaySize.y - y)));
    } else if (state.askedHeight > 0) {
        state.askedHeight =
            state.layout.panelHeight; // what the window allowed, so a drag back starts from it
    }
}

ScreenRect TimelinePanel::pictureArea(int surfaceWidth, int surfaceHeight) const {
    if (!state.shown)
        return ScreenRect{};
    // Computed from the surface given, not from state.layout, which holds the last drawn frame's.
    // The picture starts at 0, so the splitter's top is also its height.
    const TimelineLayout now = layoutTimeline(surfaceWidth, surfaceHeight, state.askedHeight,
                                              state.demo.getWidth(), state.demo.getHeight());
    return ScreenRect{0, 0, surfaceWidth, now.splitterTop};
}

void TimelinePanel::followPlayhead(double playhead, float width) {
    const double visible = width / state.pixelsPerRow;
    // The view follows the music while it plays, and jumps with every seek.
    const bool jumped = std::fabs(playhead - state.lastPlayhead) > 1.0 && !ImGui::IsMouseDown(0);
    state.lastPlayhead = playhead;
    if (jumped)
        state.following = true;
    // With 800 pixels at 8 a row, 100 rows show: from viewRow 0 the view turns once the playhead
    // passes row 90, and at 91 it moves to 81, a tenth of the width before the playhead. Paused,
    // it moves only on a jump.
    if (state.following && (!state.transport.isPaused() || jumped) &&
        (playhead < state.viewRow || playhead > state.viewRow + visible * 0.9))
        state.viewRow = playhead - visible * 0.1;
}
