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

// Section i's name as drawn: it runs up to the next section's mark, cut short or left out when
// zoomed out.
std::string sectionLabel(const TimelineState& s, size_t i, float x0, float width) {
    const std::vector<ScriptSection>& sections = s.document.sections();
    const float x = s.rowToX(sections[i].row, x0);
    const float next =
        i + 1 < sections.size() ? std::min(s.rowToX(sections[i + 1].row, x0), x0 + width) : x0 + width;
    return elide(sections[i].name, next - x - 7.0f);
}

constexpr float LABEL_TOP = RULER_HEIGHT * 0.45f; // a section's name, below the bar numbers

void drawSectionMarks(const TimelineState& s, float x0, float width, float top) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const std::vector<ScriptSection>& sections = s.document.sections();
    for (size_t i = 0; i < sections.size(); i++) {
        const float x = s.rowToX(sections[i].row, x0);
        if (x < x0 || x > x0 + width)
            continue;
        draw->AddLine(ImVec2(x, top), ImVec2(x, top + RULER_HEIGHT), IM_COL32(255, 200, 0, 255), 2.0f);
        const std::string label = sectionLabel(s, i, x0, width);
        if (!label.empty())
            draw->AddText(ImVec2(x + 3.0f, top + LABEL_TOP), IM_COL32(255, 210, 60, 255), label.c_str());
    }
}

// The section whose mark (within 5 pixels) or else whose name is under the point, or -1.
int sectionUnder(const TimelineState& s, float x0, float width, float top, ImVec2 at) {
    const std::vector<ScriptSection>& sections = s.document.sections();
    int near = -1;
    for (size_t i = 0; i < sections.size(); i++) {
        if (std::fabs(s.rowToX(sections[i].row, x0) - at.x) <= 5.0f)
            near = static_cast<int>(i);
    }
    if (near >= 0 || at.y < top + LABEL_TOP)
        return near;
    for (size_t i = 0; i < sections.size(); i++) {
        const float x = s.rowToX(sections[i].row, x0) + 3.0f;
        const std::string label = sectionLabel(s, i, x0, width);
        if (!label.empty() && at.x >= x && at.x <= x + ImGui::CalcTextSize(label.c_str()).x)
            return static_cast<int>(i);
    }
    return -1;
}

// True while a section marker is dragged.
bool rulerSections(TimelineState& s, float x0, float width, float top) {
    const ImGuiIO& io = ImGui::GetIO();
    const std::vector<ScriptSection>& sections = s.document.sections();
    const int near = ImGui::IsItemHovered() ? sectionUnder(s, x0, width, top, io.MousePos) : -1;
    // A marker, or its name, dragged along the ruler moves its section, in rows (on beats with
    // Alt), one undo step.
    if (ImGui::IsItemClicked(0) && near >= 0 && s.rulerHold == TimelineState::RulerHold::NONE) {
        s.sectionDrag = near;
        s.sectionMoved = false;
        s.dragStartX = pointer().x;
        s.dragAnchorRow = sections[near].row;
        s.document.beginGesture("move section");
    }
    if (s.sectionDrag >= 0) {
        if (!io.MouseDown[0]) {
            s.document.endGesture();
            // Taken and let go where it was: a click, which goes to the section's start.
            if (!s.sectionMoved && s.sectionDrag < static_cast<int>(sections.size()))
                s.transport.seekRow(sections[s.sectionDrag].row);
            s.sectionDrag = -1;
        } else {
            double row = s.dragAnchorRow + (pointer().x - s.dragStartX) / s.pixelsPerRow;
            if (io.KeyAlt)
                row = std::round(row / MusicalGrid::ROWS_PER_BEAT) * MusicalGrid::ROWS_PER_BEAT;
            const int to = static_cast<int>(std::max(0L, std::lround(row)));
            s.sectionMoved = s.sectionMoved || to != s.dragAnchorRow;
            s.document.revertGesture();
            s.document.moveSection(s.sectionDrag, to);
            return true;
        }
    }
    sectionMenu(s, near, x0);
    return false;
}

// The row a drag along the ruler stands at: the nearest row line, the nearest beat with Alt.
long rulerRow(const TimelineState& s, float x, float x0) {
    double row = std::max(0.0, s.xToRow(x, x0));
    if (ImGui::GetIO().KeyAlt)
        row = std::round(row / MusicalGrid::ROWS_PER_BEAT) * MusicalGrid::ROWS_PER_BEAT;
    return std::lround(row);
}

constexpr float FLAG_WIDTH = 10.0f; // a bookmark's flag, left of its pole at the ruler's top
constexpr float FLAG_HEIGHT = 13.0f;

// Where a bookmark's flag stands on the ruler; false when the slot holds none or it is out of view.
bool flagAt(const TimelineState& s, int slot, float x0, float width, float& x) {
    const long row = s.transport.getBookmark(slot);
    x = s.rowToX(static_cast<double>(row), x0);
    return row >= 0 && x >= x0 && x <= x0 + width;
}

// The bookmark whose flag is drawn under the point (the one drawn last where two share a row), or 0.
int bookmarkUnder(const TimelineState& s, float x0, float width, float top, ImVec2 at) {
    int slot = 0;
    float x = 0.0f;
    for (int i = 1; i <= Transport::BOOKMARKS; i++) {
        if (flagAt(s, i, x0, width, x) && at.x >= x - FLAG_WIDTH && at.x <= x + 1.0f && at.y >= top &&
            at.y <= top + FLAG_HEIGHT + 1.0f)
            slot = i;
    }
    return slot;
}

void drawBookmarks(const TimelineState& s, float x0, float width, float top) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    float x = 0.0f;
    for (int i = 1; i <= Transport::BOOKMARKS; i++) {
        if (!flagAt(s, i, x0, width, x))
            continue;
        const ImU32 colour = IM_COL32(90, 200, 255, 255);
        draw->AddLine(ImVec2(x, top), ImVec2(x, top + RULER_HEIGHT), colour, 1.0f);
        draw->AddRectFilled(ImVec2(x - FLAG_WIDTH, top), ImVec2(x + 0.5f, top + FLAG_HEIGHT), colour);
        const char digit[2] = {static_cast<char>('0' + i), '\0'};
        draw->AddText(ImVec2(x - FLAG_WIDTH + 2.0f, top), IM_COL32(10, 20, 40, 255), digit);
    }
}

// The loop as drawn: the one being dragged, else the transport's; false when there is none.
bool shownLoop(const TimelineState& s, double& from, double& to, bool& on) {
    using Hold = TimelineState::RulerHold;
    if (s.rulerHold == Hold::NEW_LOOP || s.rulerHold == Hold::LOOP_START || s.rulerHold == Hold::LOOP_END) {
        from = std::min(s.loopFrom, s.loopTo);
        to = std::max(s.loopFrom, s.loopTo);
        on = true;
    } else {
        from = s.transport.getLoopStart();
        to = s.transport.getLoopEnd();
        on = s.transport.isLooping();
    }
    return to > from;
}

// A band over the ruler between the loop's ends, dimmer while looping is off.
void drawLoop(const TimelineState& s, float x0, float width, float top) {
    double from = 0.0, to = 0.0;
    bool on = false;
    if (!shownLoop(s, from, to, on))
        return;
    const float a = s.rowToX(from * MusicalGrid::ROW_RATE, x0);
    const float b = s.rowToX(to * MusicalGrid::ROW_RATE, x0);
    if (b < x0 || a > x0 + width)
        return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(ImVec2(std::max(a, x0), top), ImVec2(std::min(b, x0 + width), top + RULER_HEIGHT),
                        on ? IM_COL32(60, 170, 90, 120) : IM_COL32(60, 170, 90, 40));
    const ImU32 edge = on ? IM_COL32(110, 230, 140, 255) : IM_COL32(90, 140, 100, 200);
    for (const float x : {a, b}) {
        if (x >= x0 && x <= x0 + width)
            draw->AddLine(ImVec2(x, top), ImVec2(x, top + RULER_HEIGHT), edge, 2.0f);
    }
}

// Which end of the transport's loop lies within a few pixels of x, if any.
TimelineState::RulerHold loopEndUnder(const TimelineState& s, float x0, float x) {
    const double from = s.transport.getLoopStart(), to = s.transport.getLoopEnd();
    if (!(to > from))
        return TimelineState::RulerHold::NONE;
    const float a = std::fabs(s.rowToX(from * MusicalGrid::ROW_RATE, x0) - x);
    const float b = std::fabs(s.rowToX(to * MusicalGrid::ROW_RATE, x0) - x);
    if (std::min(a, b) > 4.0f)
        return TimelineState::RulerHold::NONE;
    return b <= a ? TimelineState::RulerHold::LOOP_END : TimelineState::RulerHold::LOOP_START;
}

// A press on the ruler: a bookmark's flag goes there; Shift starts a new loop; an end of the loop
// is taken to move it. Anything else is left to the sections and the seek.
void takeHold(TimelineState& s, float x0, float width, float top) {
    using Hold = TimelineState::RulerHold;
    const ImGuiIO& io = ImGui::GetIO();
    const int flag = bookmarkUnder(s, x0, width, top, io.MousePos);
    const Hold end = loopEndUnder(s, x0, io.MousePos.x);
    s.loopFrom = s.transport.getLoopStart();
    s.loopTo = s.transport.getLoopEnd();
    if (flag > 0) {
        s.transport.jumpToBookmark(flag);
        s.rulerHold = Hold::BOOKMARK;
    } else if (io.KeyShift) {
        s.loopFrom = s.loopTo = rowStart(rulerRow(s, pointer().x, x0));
        s.rulerHold = Hold::NEW_LOOP;
    } else if (end != Hold::NONE) {
        s.rulerHold = end;
    }
}

// A hold on the ruler taken by takeHold, followed while the button is down and applied when it is
// let go; true while one lasts.
bool followHold(TimelineState& s, float x0) {
    using Hold = TimelineState::RulerHold;
    if (s.rulerHold == Hold::NONE)
        return false;
    if (s.rulerHold != Hold::BOOKMARK) {
        long row = rulerRow(s, pointer().x, x0);
        // A moved end keeps at least a row from the other, so the loop never turns inside out.
        if (s.rulerHold == Hold::LOOP_END) {
            row = std::max(row, rowAt(s.loopFrom) + 1);
            s.loopTo = rowStart(row);
        } else if (s.rulerHold == Hold::LOOP_START) {
            long last = rowAt(s.loopTo);
            if (rowStart(last) >= s.loopTo)
                last--;
            s.loopFrom = rowStart(std::min(row, last));
        } else {
            s.loopTo = rowStart(row);
        }
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    }
    if (ImGui::GetIO().MouseDown[0])
        return true;
    if (s.rulerHold == Hold::NEW_LOOP && s.loopTo != s.loopFrom)
        s.transport.setLoop(s.loopFrom, s.loopTo);
    else if (s.rulerHold == Hold::NEW_LOOP)
        s.transport.seek(s.loopFrom); // a Shift+click with no span: a click
    else if (s.rulerHold != Hold::BOOKMARK)
        s.transport.restoreLoop(s.loopFrom, s.loopTo, s.transport.isLooping());
    s.rulerHold = Hold::NONE;
    return true;
}

// What the pointer is over on the ruler, in a tooltip: its position, and what a press there does.
void rulerTooltip(const TimelineState& s, float x0, float width, float top) {
    const ImVec2 at = ImGui::GetIO().MousePos;
    const int flag = bookmarkUnder(s, x0, width, top, at);
    const long row = flag > 0 ? s.transport.getBookmark(flag) : std::max(0L, std::lround(s.xToRow(at.x, x0)));
    std::string does;
    if (flag > 0)
        does = "bookmark " + std::to_string(flag) + ": click to go there";
    else if (loopEndUnder(s, x0, at.x) != TimelineState::RulerHold::NONE)
        does = "an end of the loop: drag to move it (Alt: onto a beat)";
    else if (sectionUnder(s, x0, width, top, at) >= 0)
        does = "a section: drag to move it, click to go to its start";
    else
        does = "click or drag: seek; Shift+drag: set the loop and turn it on";
    ImGui::SetTooltip("row %ld  %s  %.2f s\n%s\nright-click: a new section, or rename or delete one", row,
                      formatMusicPosition(rowStart(row)).c_str(), rowStart(row), does.c_str());
}

} // namespace

void drawRuler(TimelineState& s, float x0, float width) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(x0, top.y));
    ImGui::InvisibleButton("ruler", ImVec2(width, RULER_HEIGHT));
    const bool pressed = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();
    if (ImGui::IsItemClicked(0))
        takeHold(s, x0, width, top.y);
    // Clicking or dragging along the ruler seeks, unless it took hold of something else.
    if (!followHold(s, x0) && !rulerSections(s, x0, width, top.y) && pressed) {
        const double row = std::max(0.0, s.xToRow(pointer().x, x0));
        s.transport.seekRow(std::lround(row)); // the row line nearest the pointer, at its exact start
    }
    if (hovered && !pressed && s.sectionDrag < 0 && !ImGui::IsPopupOpen("section menu")) {
        const ImGuiIO& io = ImGui::GetIO();
        if (!io.KeyShift && loopEndUnder(s, x0, io.MousePos.x) != TimelineState::RulerHold::NONE)
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        rulerTooltip(s, x0, width, top.y);
    }
    draw->AddRectFilled(ImVec2(x0, top.y), ImVec2(x0 + width, top.y + RULER_HEIGHT),
                        IM_COL32(40, 40, 48, 255));
    drawLoop(s, x0, width, top.y);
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
    drawBookmarks(s, x0, width, top.y);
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
