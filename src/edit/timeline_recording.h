// The timeline panel's side of live recording: R arms the chosen track, Shift+R switches between
// touch and latch, Up / Down move the chosen armed track's held value; an armed lane's red mark and
// fader in its name column; and once a frame the recorder fed with the playhead, the held values
// played in place of their tracks' keys, the takes in progress drawn over their lanes and the ended
// ones written into the script. It does not sample or thin takes itself (TakeRecorder does). Dear
// ImGui and SDL's keys, main thread only.
#pragma once

#include "timeline_state.h"

#include <imgui.h>

#include <string>

// R, Shift+R, Up and Down (SDL key codes, no Ctrl); true when used. A key's repeats are ignored: a
// key held moves the value by rows, not by the keyboard's repeat rate.
bool recordingKey(TimelineState& s, int key, bool shift, bool repeat);
// The width an armed lane's mark and fader take from its name's column, 0 for a lane not armed.
float faderWidth(const TimelineState& s, const TimelineLane& lane);
// The mark and the fader of an armed lane in the box from `at`, `width` wide, one lane high.
void drawFader(TimelineState& s, const TimelineLane& lane, ImVec2 at, float width);
// The take in progress over the lane drawn from `top`, `width` wide and `height` high.
void drawTake(const TimelineState& s, const TimelineLane& lane, ImVec2 top, float width, float height);
void recordFrame(TimelineState& s);                  // once a frame, after the lanes took their input
std::string recordingStatus(const TimelineState& s); // "" when nothing is armed
