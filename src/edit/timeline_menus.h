// The timeline panel's menus and typed fields: a lane's menu (rename, delete, mute and solo, alone or
// with its group), the ruler's section menu (add, rename, delete), the value and scale fields, and
// what the menus leave for the end of the frame. Dear ImGui inside the panel's window, main thread
// only.
#pragma once

#include "timeline_lanes.h"

struct TimelineState;

void laneMenu(TimelineState& s, const TimelineLane& lane); // on a right click on the lane's name
// On a right click on the ruler (the item drawn last): a new section at the pointer, or the one
// `near` it (-1 for none) renamed or deleted.
void sectionMenu(TimelineState& s, int near, float x0);
void drawValueField(TimelineState& s); // the value of the selected keys, while Enter opened it
void drawScaleField(TimelineState& s); // factors for the selected keys' rows and values
void applyMutes(TimelineState& s);     // the tracks the mutes and solos silence, to the script file
// The track the lane menu deleted, once nothing of the frame points at it.
void deleteTrackAfterFrame(TimelineState& s);
