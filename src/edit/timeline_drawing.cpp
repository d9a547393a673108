/*
 * Drawing helpers shared by the timeline's views and gestures, with no state of their own. The
 * grid places rows through TimelineState's rowToX, as the curve view places its keys, so both line
 * up at any zoom. It goes into the current window's draw list, so it must be drawn before whatever
 * should lie over it.
 */
#include "timeline_drawing.h"

#include "music_position.h"
#include "musical_grid.h"
#include "timeline_state.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace {

const ImU32 INTERP_COLOURS[] = {IM_COL32(230, 230, 230, 255), IM_COL32(90, 200, 255, 255),
                                IM_COL32(120, 230, 120, 255), IM_COL32(255, 170, 60, 255)};

} // namespace

ImU32 interpColour(key_type type) {
    const unsigned code = static_cast<unsigned>(type);
    // The cast turns a negative type into a large number, so one comparison keeps the index within
    // the table; other types show red.
    return code < 4 ? INTERP_COLOURS[code] : IM_COL32(255, 0, 0, 255);
}

ImVec2 pointer() {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    return ImVec2(static_cast<float>(x), static_cast<float>(y));
}

void drawGrid(const TimelineState& s, ImVec2 top, float width, float height) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float x0 = top.x;
    // Beats when they are far enough apart, bars always.
    const bool beats = MusicalGrid::ROWS_PER_BEAT * s.pixelsPerRow >= 6.0;
    const int step = beats ? MusicalGrid::ROWS_PER_BEAT : MusicalGrid::ROWS_PER_BAR;
    // Rounded down to a multiple of the step: with a step of 8, viewRow 13 starts at row 8.
    const long first = static_cast<long>(std::floor(s.viewRow / step)) * step;
    for (long row = std::max(0L, first); s.rowToX(static_cast<double>(row), x0) <= x0 + width; row += step) {
        const bool bar = row % MusicalGrid::ROWS_PER_BAR == 0;
        if (!bar && !beats)
            continue;
        // A pixel-wide rectangle: a line would be smoothed at a cost, many times a lane.
        const float x = std::floor(s.rowToX(static_cast<double>(row), x0));
        draw->AddRectFilled(ImVec2(x, top.y), ImVec2(x + 1.0f, top.y + height),
                            bar ? IM_COL32(80, 80, 95, 255) : IM_COL32(50, 50, 60, 255));
    }
}

void keyTooltip(const TimelineState& s, int track, int key) {
    // Both indices must be valid, as neither is checked here.
    const track_key& k = s.document.tracks()[track].keys[key];
    ImGui::SetTooltip("row %d  %s\nvalue %s  %s", k.row, formatMusicPosition(rowStart(k.row)).c_str(),
                      formatValue(k.value).c_str(), interpolationName(k.type).c_str());
}
