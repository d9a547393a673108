// The undo history as a list beside the timeline: every step by name with the number of keys it
// changed, the one in effect marked, the steps that redo would make again dimmed; a click on one
// undoes or redoes to it. Dear ImGui inside the overlay's frame, main thread only.
#pragma once

#include <string>

struct TimelineState;

constexpr float HISTORY_WIDTH = 260.0f; // the list's window, over the picture's top right corner
constexpr float HISTORY_MARGIN = 8.0f;

// A step's line in the list, e.g. "move (3 keys)" or "rename track".
std::string historyLabel(const std::string& name, int keys);
void drawHistory(TimelineState& s); // while s.historyShown
