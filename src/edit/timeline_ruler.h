// The timeline panel's ruler and what lies under it: bar numbers, the sections' marks and names
// (click or drag to seek, drag a mark or a name to move its section, right-click for the section
// menu), the bookmarks' flags (a click goes there) and the loop's band (Shift+drag sets it, its ends
// drag), and the music's waveform with its bass and treble strip. Dear ImGui inside the panel's
// window, main thread only.
#pragma once

struct TimelineState;

void drawRuler(TimelineState& s, float x0, float width);
void drawMusic(TimelineState& s, float x0, float width); // the waveform and the level strip
