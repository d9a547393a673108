// What the timeline panel's parts draw alike: their measures, a key's colour, the pointer, the grid of
// beats and bars behind a lane or the music, a key's tooltip. Dear ImGui inside the overlay's frame,
// main thread only.
#pragma once

#include "timeline_layout.h"
#include "track.h"

#include <imgui.h>

struct TimelineState;

constexpr float LANE_HEIGHT = TimelineMeasure::LANE - TimelineMeasure::SPACING; // the gap follows it
constexpr float RULER_HEIGHT = TimelineMeasure::RULER;
constexpr float WAVE_HEIGHT = TimelineMeasure::WAVE;
constexpr float LEVELS_HEIGHT = TimelineMeasure::LEVELS;

ImU32 interpColour(key_type type); // a key's mark, by how it goes on to the next
ImVec2 pointer();                  // where SDL last saw the pointer, in window pixels
void drawGrid(const TimelineState& s, ImVec2 top, float width, float height); // beats and bars
void keyTooltip(const TimelineState& s, int track, int key);
