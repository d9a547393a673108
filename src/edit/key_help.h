// Edit mode's keys and mouse gestures, the transport's and the timeline's, as one table: F1 shows
// it over the picture, and the README's tables are checked against it. Drawing is Dear ImGui inside
// the overlay's frame, main thread only; the table itself is constant.
#pragma once

#include <vector>

struct KeyHelpRow {
    const char* keys; // as the README writes them, without its code marks
    const char* does;
};

// In the README's order: the transport's table first, then the timeline's.
const std::vector<KeyHelpRow>& keyHelpRows();

// The table in a window of its own, as tall as the surface allows (it scrolls).
void drawKeyHelp(float surfaceWidth, float surfaceHeight);
