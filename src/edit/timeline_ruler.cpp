#include "timeline_ruler.h"

#include "demo.h"
#include "music_position.h"
#include "musical_grid.h"
#include "player.h"
#include "timeline_drawing.h"
#include "timeline_menus.h"
#include "timeline_state.h"
#include "transport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The longest head of text, with ".." when cut, that fits in width; empty when not even one
// character does.
std::string elide(const std::string& text, float width) {
    if (ImGui::CalcTextSize(text.c_str()).x <= width)
        return text;
    for (size_t n = text.size(); n-- > 1;) {
        const std::string cut = text.substr(0, n) + "..";
        if (ImGui::CalcTextSize(cut.c_str()).x <= width)
            return cut;
    }
    return "";
}

// A level as a colour's brightness, from none to full at the music's largest.
ImU32 levelColour(float level, float peak, int red, int green, int blue) {
    const float share = peak > 0.0f ? std::min(std::fabs(level) / peak, 1.0f) : 0.0f;
    return IM_COL32(red, green, blue, static_cast<int>(40.0f + 215.0f * share));
}

void drawSectionMarks(const TimelineState& s, float x0, float width, float top) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const std::vector<ScriptSection>& sections = s.document.sections();
    for (size_t i = 0; i < sections.size(); i++) {
        const float x = s.rowToX(sections[i].row, x0);
        if (x < x0 || x > x0 + width)
            continue;
        draw->AddLine(ImVec2(x, top), ImVec2(x, top + RULER_HEIGHT), IM_COL32(255, 200, 0, 255), 2.0f);
        // A name runs up to the next section's mark, cut short or left out when zoomed out.
        const float next =
            i + 1 < sections.size() ? std::min(s.rowToX(sections[i + 1].row, x0), x0 + width) : x0 + width;
        const std::string label = elide(sections[i].name, next - x - 7.0f);
        if (!label.empty())
            draw->AddText(ImVec2(x + 3.0f, top + RULER_HEIGHT * 0.45f), IM_COL32(255, 210, 60, 255),
                          label.c_str());
    }
}

// True while a section marker is dragged.
bool rulerSections(TimelineState& s, float x0) {
    const ImGuiIO& io = ImGui::GetIO();
    const std::vector<ScriptSection>& sections = s.document.sections();
    int near = -1;
    if (ImGui::IsItemHovered()) {
        for (size_t i = 0; i < sections.size(); i++) {
            if (std::fabs(s.rowToX(sections[i].row, x0) - io.MousePos.x) <= 5.0f)
                near = static_cast<int>(i);
        }
    }
    // A marker dragged along the ruler moves its section, in rows (on beats with Alt), one undo step.
    if (ImGui::IsItemClicked(0) && near >= 0) {
        s.sectionDrag = near;
        s.dragStartX = pointer().x;
        s.dragAnchorRow = sections[near].row;
        s.document.beginGesture("move section");
    }
    if (s.sectionDrag >= 0) {
        if (!io.MouseDown[0]) {
            s.document.endGesture();
            s.sectionDrag = -1;
        } else {
            double row = s.dragAnchorRow + (pointer().x - s.dragStartX) / s.pixelsPerRow;
            if (io.KeyAlt)
                row = std::round(row / MusicalGrid::ROWS_PER_BEAT) * MusicalGrid::ROWS_PER_BEAT;
            s.document.revertGesture();
            s.document.moveSection(s.sectionDrag, static_cast<int>(std::max(0L, std::lround(row))));
            return true;
        }
    }
    sectionMenu(s, near, x0);
    return false;
}

} // namespace

void drawRuler(TimelineState& s, float x0, float width) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(x0, top.y));
    ImGui::InvisibleButton("ruler", ImVec2(width, RULER_HEIGHT));
    const bool pressed = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();
    // Clicking or dragging along the ruler seeks, unless it took hold of a section marker.
    if (!rulerSections(s, x0) && pressed) {
        const double row = std::max(0.0, s.xToRow(pointer().x, x0));
        s.transport.seekRow(std::lround(row)); // the row line nearest the pointer, at its exact start
    }
    if (hovered && !pressed && s.sectionDrag < 0 && !ImGui::IsPopupOpen("section menu")) {
        const long row = std::max(0L, std::lround(s.xToRow(ImGui::GetIO().MousePos.x, x0)));
        ImGui::SetTooltip("row %ld  %s  %.2f s\nclick or drag: seek; drag a section's mark: move it;\n"
                          "right-click: a new section, or rename or delete one",
                          row, formatMusicPosition(rowStart(row)).c_str(), rowStart(row));
    }
    draw->AddRectFilled(ImVec2(x0, top.y), ImVec2(x0 + width, top.y + RULER_HEIGHT),
                        IM_COL32(40, 40, 48, 255));
    // A bar number every so many bars that the labels do not overlap.
    int barStep = 1;
    while (barStep * MusicalGrid::ROWS_PER_BAR * s.pixelsPerRow < 40.0)
        barStep *= 2;
    const int firstBar = std::max(0, static_cast<int>(std::floor(s.viewRow / MusicalGrid::ROWS_PER_BAR)));
    const int lastBar = static_cast<int>(s.xToRow(x0 + width, x0) / MusicalGrid::ROWS_PER_BAR) + 1;
    for (int bar = firstBar - firstBar % barStep; bar <= lastBar; bar += barStep) {
        const float x = s.rowToX(bar * MusicalGrid::ROWS_PER_BAR, x0);
        if (x < x0 || x > x0 + width)
            continue;
        draw->AddLine(ImVec2(x, top.y + RULER_HEIGHT * 0.5f), ImVec2(x, top.y + RULER_HEIGHT),
                      IM_COL32(160, 160, 170, 255));
        draw->AddText(ImVec2(x + 2.0f, top.y), IM_COL32(200, 200, 210, 255), std::to_string(bar).c_str());
    }
    drawSectionMarks(s, x0, width, top.y);
}

void drawMusic(TimelineState& s, float x0, float width) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 top(x0, ImGui::GetCursorScreenPos().y);
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(width, WAVE_HEIGHT + LEVELS_HEIGHT));
    const bool hovered = ImGui::IsItemHovered();
    draw->AddRectFilled(top, ImVec2(x0 + width, top.y + WAVE_HEIGHT + LEVELS_HEIGHT),
                        IM_COL32(16, 18, 24, 255));
    const Player& player = s.demo.getPlayer();
    if (hovered && player.getSampleRate() > 0) {
        // The levels the effects read at the pointer's row.
        const long row = std::max(0L, std::lround(s.xToRow(ImGui::GetIO().MousePos.x, x0)));
        const double seconds = rowStart(row);
        const int frame = static_cast<int>(
            std::clamp(seconds * player.getSampleRate(), 0.0, std::max(0.0, player.getSampleCount() - 1.0)));
        ImGui::SetTooltip("row %ld  %s  %.2f s\nbass %.3f  treble %.3f (the levels the effects read)", row,
                          formatMusicPosition(seconds).c_str(), seconds, player.getFftBassAt(frame),
                          player.getFftTrebleAt(frame));
    }
    const Waveform& wave = player.getWaveform();
    // One column a pixel; the summary's level is picked for the zoom, so a column reads a few
    // buckets at most, whatever the music's length.
    const double framesPerRow = player.getSampleRate() / MusicalGrid::ROW_RATE;
    const double framesPerColumn = framesPerRow / s.pixelsPerRow;
    const int columns = static_cast<int>(width);
    wave.columns(s.viewRow * framesPerRow, framesPerColumn, columns, s.peaks);
    const float mid = top.y + WAVE_HEIGHT * 0.5f;
    const float scale = (WAVE_HEIGHT * 0.5f - 1.0f) / 32768.0f;
    const float bassPeak = wave.getBassPeak();
    const float treblePeak = wave.getTreblePeak();
    const float levelsTop = top.y + WAVE_HEIGHT;
    const int blocks = player.getSampleCount() / Player::BLOCK_FRAMES;
    for (int i = 0; i < columns; i++) {
        const Waveform::Peak& p = s.peaks[i];
        if (p.empty)
            continue;
        const float x = x0 + static_cast<float>(i);
        draw->AddRectFilled(ImVec2(x, mid - p.high * scale), ImVec2(x + 1.0f, mid - p.low * scale + 1.0f),
                            IM_COL32(90, 170, 220, 255));
        // The loudest block under the column, of a few at most.
        const double first = s.viewRow * framesPerRow + framesPerColumn * i;
        const int from =
            std::clamp(static_cast<int>(first / Player::BLOCK_FRAMES), 0, std::max(blocks - 1, 0));
        const int to =
            std::clamp(static_cast<int>((first + framesPerColumn) / Player::BLOCK_FRAMES), from, from + 16);
        float bass = 0.0f, treble = 0.0f;
        for (int b = from; b <= to && b < std::max(blocks, 1); b++) {
            bass = std::max(bass, std::fabs(player.getFftBassAt(b * Player::BLOCK_FRAMES)));
            treble = std::max(treble, std::fabs(player.getFftTrebleAt(b * Player::BLOCK_FRAMES)));
        }
        draw->AddRectFilled(ImVec2(x, levelsTop), ImVec2(x + 1.0f, levelsTop + LEVELS_HEIGHT * 0.5f),
                            levelColour(bass, bassPeak, 255, 120, 60));
        draw->AddRectFilled(ImVec2(x, levelsTop + LEVELS_HEIGHT * 0.5f),
                            ImVec2(x + 1.0f, levelsTop + LEVELS_HEIGHT),
                            levelColour(treble, treblePeak, 120, 255, 200));
    }
    // Beats and bars over the music, so that a hit shows against the grid.
    drawGrid(s, top, width, WAVE_HEIGHT + LEVELS_HEIGHT);
}
