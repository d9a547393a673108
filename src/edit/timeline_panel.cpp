#include "timeline_panel.h"

#include "demo.h"
#include "device.h"
#include "music_position.h"
#include "musical_grid.h"
#include "player.h"
#include "script_file.h"
#include "transport.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace {

constexpr float LANE_HEIGHT = TimelineMeasure::LANE - TimelineMeasure::SPACING; // the gap follows it
constexpr float RULER_HEIGHT = TimelineMeasure::RULER;
constexpr float WAVE_HEIGHT = TimelineMeasure::WAVE;
constexpr float LEVELS_HEIGHT = TimelineMeasure::LEVELS;

const ImU32 INTERP_COLOURS[] = {IM_COL32(230, 230, 230, 255), IM_COL32(90, 200, 255, 255),
                                IM_COL32(120, 230, 120, 255), IM_COL32(255, 170, 60, 255)};

ImU32 interpColour(key_type type) {
    const unsigned code = static_cast<unsigned>(type);
    return code < 4 ? INTERP_COLOURS[code] : IM_COL32(255, 0, 0, 255);
}

// A field for typed text, given the keyboard once: asking every frame would select the text again
// under the typing. Enter comes through claimedKey: every press, however short, and after the text.
void typedField(const char* label, char* text, size_t size, bool& focus, ImGuiInputTextFlags flags) {
    if (focus)
        ImGui::SetKeyboardFocusHere();
    focus = false;
    ImGui::SetNextItemWidth(160.0f);
    ImGui::InputText(label, text, size, flags);
}

// Value steps that suit a drag of `perPixel` a pixel, so that values read well in the script.
double valueStep(float perPixel) {
    return std::pow(10.0, std::floor(std::log10(std::max(perPixel, 1e-6f))));
}

ImVec2 pointer() {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    return ImVec2(static_cast<float>(x), static_cast<float>(y));
}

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

} // namespace

TimelinePanel::TimelinePanel(Demo& demo, Transport& transport, ScriptFile& file)
    : demo(demo), transport(transport), file(file), document(file.document()) {}

int TimelinePanel::playRow() const {
    return static_cast<int>(transport.getRow()); // every seek lands on its row's start: no nudge
}

TimelineLanes TimelinePanel::lanes() const {
    return buildLanes(demo.getRequestedTracks(), document);
}

int TimelinePanel::currentTrack() const {
    return document.findTrack(chosen);
}

double TimelinePanel::valueAt(const Lane& lane, double row) const {
    if (lane.played != nullptr)
        return sync_get_val(lane.played, row);
    if (lane.track < 0)
        return 0.0;
    // A track the demo does not read is evaluated from the script's keys, by the same library.
    const std::vector<track_key>& keys = document.tracks()[lane.track].keys;
    sync_track t{nullptr, const_cast<track_key*>(keys.data()), static_cast<int>(keys.size())};
    return sync_get_val(&t, row);
}

void TimelinePanel::insertKey() {
    const int track = currentTrack();
    const int row = playRow();
    if (track < 0) {
        // A track the demo asks for and the script lacks: the first key adds it.
        if (chosen.empty() || !document.addTrack(chosen))
            return;
        document.insertKey(document.findTrack(chosen), row, 0.0f, KEY_STEP);
    } else {
        double value = 0.0;
        for (const Lane& lane : lanes().lanes) {
            if (lane.track == track)
                value = valueAt(lane, row);
        }
        const std::vector<track_key>& keys = document.tracks()[track].keys;
        sync_track t{nullptr, const_cast<track_key*>(keys.data()), static_cast<int>(keys.size())};
        const int found = sync_find_key(&t, row);
        const int before = found >= 0 ? found : ~found - 1;
        const key_type type = before >= 0 ? keys[before].type : document.defaultType(track);
        if (!document.insertKey(track, row, static_cast<float>(value), type))
            return;
    }
    const int track2 = document.findTrack(chosen);
    selection.set(document, {KeyRef{track2, document.keyAt(track2, row)}});
}

void TimelinePanel::copyKeys() {
    const std::vector<KeyRef> keys = selection.refs(document);
    if (!keys.empty())
        clipboard = copyClips(lanes(), document, keys);
}

void TimelinePanel::pasteKeys() {
    const TimelineLanes all = lanes();
    pasteClips(document, all, all.find(chosen), playRow(), clipboard);
}

TimelinePanel::Action TimelinePanel::handleKey(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN)
        return Action::IGNORED;
    const SDL_Keycode key = event.key.keysym.sym;
    const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
    const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    if (key == SDLK_t && !ctrl) {
        shown = !shown;
        return Action::USED;
    }
    if (!shown || !file.isLoaded())
        return Action::IGNORED;
    return ctrl ? controlKey(key, shift) : plainKey(key);
}

// Ctrl with a key: undo and redo, copy and paste.
TimelinePanel::Action TimelinePanel::controlKey(int key, bool shift) {
    if (key == SDLK_z || key == SDLK_y) {
        const bool redo = key == SDLK_y || shift;
        // The selection names its keys, not their places: they stay chosen wherever the step puts them.
        if (redo)
            document.redo();
        else
            document.undo();
        return Action::USED;
    }
    if (key == SDLK_c) {
        copyKeys();
        return Action::USED;
    }
    if (key == SDLK_v) {
        pasteKeys();
        return Action::USED;
    }
    return Action::IGNORED;
}

// A key alone: the editing keys, the view and the way to a neighbouring key.
TimelinePanel::Action TimelinePanel::plainKey(int key) {
    switch (key) {
    case SDLK_i:
        insertKey();
        return Action::USED;
    case SDLK_DELETE:
    case SDLK_BACKSPACE: {
        document.deleteKeys(selection.refs(document));
        selection.clear();
        return Action::USED;
    }
    case SDLK_1:
    case SDLK_2:
    case SDLK_3:
    case SDLK_4:
        document.setInterpolation(selection.refs(document), static_cast<key_type>(key - SDLK_1));
        return Action::USED;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (selection.any(document)) {
            const KeyRef r = selection.refs(document).front();
            std::snprintf(valueText, sizeof valueText, "%s",
                          formatValue(document.tracks()[r.track].keys[r.key].value).c_str());
            editingValue = true;
            focusValue = true;
        }
        return Action::USED;
    case SDLK_f:
        fitToKeys();
        return Action::USED;
    case SDLK_PERIOD:
        seekNeighbourKey(1);
        return Action::USED;
    case SDLK_COMMA:
        seekNeighbourKey(-1);
        return Action::USED;
    case SDLK_s:
        if (selection.any(document)) {
            std::snprintf(scaleText, sizeof scaleText, "1 1");
            editingScale = true;
            focusScale = true;
        }
        return Action::USED;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        pixelsPerRow = std::min(pixelsPerRow * 1.5, 64.0);
        return Action::USED;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        pixelsPerRow = std::max(pixelsPerRow / 1.5, 0.05);
        return Action::USED;
    default:
        return Action::IGNORED;
    }
}

void TimelinePanel::claimedKey(const SDL_Event& event) {
    const SDL_Keycode key = event.key.keysym.sym;
    if (editingValue && (key == SDLK_RETURN || key == SDLK_KP_ENTER))
        commitValue = true;
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER)
        enterClaimed = true;
}

void TimelinePanel::drawRuler(float x0, float width) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(x0, top.y));
    ImGui::InvisibleButton("ruler", ImVec2(width, RULER_HEIGHT));
    const bool pressed = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();
    // Clicking or dragging along the ruler seeks, unless it took hold of a section marker.
    if (!rulerSections(x0) && pressed) {
        const double row = std::max(0.0, xToRow(pointer().x, x0));
        transport.seekRow(std::lround(row)); // the row line nearest the pointer, at its exact start
    }
    if (hovered && !pressed && sectionDrag < 0 && !ImGui::IsPopupOpen("section menu")) {
        const long row = std::max(0L, std::lround(xToRow(ImGui::GetIO().MousePos.x, x0)));
        ImGui::SetTooltip("row %ld  %s  %.2f s\nclick or drag: seek; drag a section's mark: move it;\n"
                          "right-click: a new section, or rename or delete one",
                          row, formatMusicPosition(rowStart(row)).c_str(), rowStart(row));
    }
    draw->AddRectFilled(ImVec2(x0, top.y), ImVec2(x0 + width, top.y + RULER_HEIGHT),
                        IM_COL32(40, 40, 48, 255));
    // A bar number every so many bars that the labels do not overlap.
    int barStep = 1;
    while (barStep * MusicalGrid::ROWS_PER_BAR * pixelsPerRow < 40.0)
        barStep *= 2;
    const int firstBar = std::max(0, static_cast<int>(std::floor(viewRow / MusicalGrid::ROWS_PER_BAR)));
    const int lastBar = static_cast<int>(xToRow(x0 + width, x0) / MusicalGrid::ROWS_PER_BAR) + 1;
    for (int bar = firstBar - firstBar % barStep; bar <= lastBar; bar += barStep) {
        const float x = rowToX(bar * MusicalGrid::ROWS_PER_BAR, x0);
        if (x < x0 || x > x0 + width)
            continue;
        draw->AddLine(ImVec2(x, top.y + RULER_HEIGHT * 0.5f), ImVec2(x, top.y + RULER_HEIGHT),
                      IM_COL32(160, 160, 170, 255));
        draw->AddText(ImVec2(x + 2.0f, top.y), IM_COL32(200, 200, 210, 255), std::to_string(bar).c_str());
    }
    drawSectionMarks(x0, width, top.y);
}

void TimelinePanel::drawSectionMarks(float x0, float width, float top) const {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const std::vector<ScriptSection>& sections = document.sections();
    for (size_t i = 0; i < sections.size(); i++) {
        const float x = rowToX(sections[i].row, x0);
        if (x < x0 || x > x0 + width)
            continue;
        draw->AddLine(ImVec2(x, top), ImVec2(x, top + RULER_HEIGHT), IM_COL32(255, 200, 0, 255), 2.0f);
        // A name runs up to the next section's mark, cut short or left out when zoomed out.
        const float next = i + 1 < sections.size() ? std::min(rowToX(sections[i + 1].row, x0), x0 + width)
                                                   : x0 + width;
        const std::string label = elide(sections[i].name, next - x - 7.0f);
        if (!label.empty())
            draw->AddText(ImVec2(x + 3.0f, top + RULER_HEIGHT * 0.45f), IM_COL32(255, 210, 60, 255),
                          label.c_str());
    }
}

void TimelinePanel::drawCurve(const Lane* lane, float x0, float width) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float boxHeight = static_cast<float>(layout.curveHeight);
    ImGui::Dummy(ImVec2(x0 - top.x + width, boxHeight));
    draw->AddRectFilled(ImVec2(x0, top.y), ImVec2(x0 + width, top.y + boxHeight),
                        IM_COL32(20, 20, 26, 230));
    if (lane == nullptr) {
        draw->AddText(ImVec2(top.x, top.y), IM_COL32(180, 180, 180, 255),
                      "click a track's name\nto see its curve");
        return;
    }
    // The value axis fits what is in view.
    std::vector<double> values;
    for (float x = 0.0f; x <= width; x += 2.0f)
        values.push_back(valueAt(*lane, xToRow(x0 + x, x0)));
    double low = *std::min_element(values.begin(), values.end());
    double high = *std::max_element(values.begin(), values.end());
    // A key between two samples of the curve can stand above or below all of them.
    if (lane->track >= 0) {
        for (const track_key& k : document.tracks()[lane->track].keys) {
            const float x = rowToX(k.row, x0);
            if (x >= x0 && x <= x0 + width) {
                low = std::min(low, static_cast<double>(k.value));
                high = std::max(high, static_cast<double>(k.value));
            }
        }
    }
    if (high - low < 1e-6) {
        low -= 0.5;
        high += 0.5;
    }
    const auto yOf = [&](double v) {
        return top.y + boxHeight - 4.0f -
               static_cast<float>((v - low) / (high - low)) * (boxHeight - 8.0f);
    };
    curveBox = CurveBox{true, lane->track, x0, top.y, width, boxHeight, low, high};
    std::vector<ImVec2> points;
    for (size_t i = 0; i < values.size(); i++)
        points.emplace_back(x0 + 2.0f * static_cast<float>(i), yOf(values[i]));
    draw->AddPolyline(points.data(), static_cast<int>(points.size()), IM_COL32(255, 255, 255, 255), 0, 1.5f);
    char range[96];
    std::snprintf(range, sizeof range, "%s\n%.4g\n\n\n%.4g", lane->name.c_str(), high, low);
    draw->AddText(ImVec2(top.x, top.y), IM_COL32(200, 200, 200, 255), range);
    if (lane->track >= 0) {
        // Markers stay inside the box, off the line above it.
        draw->PushClipRect(ImVec2(x0, top.y), ImVec2(x0 + width, top.y + boxHeight), true);
        const std::vector<track_key>& keys = document.tracks()[lane->track].keys;
        for (size_t k = 0; k < keys.size(); k++) {
            const float x = rowToX(keys[k].row, x0);
            const bool selected = selection.contains(document, KeyRef{lane->track, static_cast<int>(k)});
            if (x >= x0 && x <= x0 + width)
                draw->AddCircleFilled(ImVec2(x, yOf(keys[k].value)), selected ? 4.5f : 3.0f,
                                      selected ? IM_COL32(255, 230, 0, 255) : interpColour(keys[k].type));
        }
        draw->PopClipRect();
    }
}

void TimelinePanel::drawGrid(ImVec2 top, float width, float height) const {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float x0 = top.x;
    // Beats when they are far enough apart, bars always.
    const bool beats = MusicalGrid::ROWS_PER_BEAT * pixelsPerRow >= 6.0;
    const int step = beats ? MusicalGrid::ROWS_PER_BEAT : MusicalGrid::ROWS_PER_BAR;
    const long first = static_cast<long>(std::floor(viewRow / step)) * step;
    for (long row = std::max(0L, first); rowToX(static_cast<double>(row), x0) <= x0 + width; row += step) {
        const bool bar = row % MusicalGrid::ROWS_PER_BAR == 0;
        if (!bar && !beats)
            continue;
        // A pixel-wide rectangle: a line would be smoothed at a cost, many times a lane.
        const float x = std::floor(rowToX(static_cast<double>(row), x0));
        draw->AddRectFilled(ImVec2(x, top.y), ImVec2(x + 1.0f, top.y + height),
                            bar ? IM_COL32(80, 80, 95, 255) : IM_COL32(50, 50, 60, 255));
    }
}

float TimelinePanel::drawLaneCurve(const Lane& lane, ImVec2 top, float width, float height) const {
    const std::vector<track_key>& keys = document.tracks()[lane.track].keys;
    // The curve, small, scaled to the track's own keys.
    float low = 0.0f, high = 0.0f;
    for (const track_key& k : keys) {
        low = std::min(low, k.value);
        high = std::max(high, k.value);
    }
    if (high - low < 1e-6f)
        high = low + 1.0f;
    std::vector<ImVec2> points;
    for (float x = 0.0f; x <= width; x += 3.0f) {
        const double v = valueAt(lane, xToRow(top.x + x, top.x));
        points.emplace_back(top.x + x, top.y + height - 2.0f -
                                           static_cast<float>((v - low) / (high - low)) * (height - 4.0f));
    }
    ImGui::GetWindowDrawList()->AddPolyline(points.data(), static_cast<int>(points.size()),
                                            IM_COL32(110, 110, 140, 255), 0, 1.0f);
    return high - low;
}

int TimelinePanel::drawLaneKeys(const Lane& lane, float x0, float width, float mid, bool hovered) const {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const std::vector<track_key>& keys = document.tracks()[lane.track].keys;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    int hit = -1;
    for (size_t k = 0; k < keys.size(); k++) {
        const float x = rowToX(keys[k].row, x0);
        if (x < x0 - 6.0f || x > x0 + width + 6.0f)
            continue;
        const bool selected = selection.contains(document, KeyRef{lane.track, static_cast<int>(k)});
        const float r = selected ? 6.0f : 4.5f;
        draw->AddQuadFilled(ImVec2(x, mid - r), ImVec2(x + r, mid), ImVec2(x, mid + r), ImVec2(x - r, mid),
                            selected ? IM_COL32(255, 230, 0, 255) : interpColour(keys[k].type));
        if (hovered && std::fabs(mouse.x - x) <= 6.0f)
            hit = static_cast<int>(k);
    }
    return hit;
}

void TimelinePanel::clickLane(const Lane& lane, int hit, float valueRange) {
    chosen = lane.name;
    const ImGuiIO& io = ImGui::GetIO();
    if (hit < 0) {
        if (!io.KeyShift && !io.KeyCtrl)
            selection.clear();
        // A press on empty lane space starts a rubber band.
        band = Band::LANES;
        bandAdds = io.KeyShift || io.KeyCtrl;
        bandX = io.MousePos.x;
        bandY = io.MousePos.y;
        return;
    }
    const KeyRef ref{lane.track, hit};
    const bool already = selection.contains(document, ref);
    if (io.KeyShift || io.KeyCtrl) {
        if (already && io.KeyCtrl)
            selection.remove(document, ref);
        else if (!already)
            selection.add(document, {ref});
    } else if (!already) {
        selection.set(document, {ref});
    }
    if (selection.any(document) && (already || !io.KeyCtrl))
        startDrag(lane.track, hit, valueRange / 100.0f, false, false);
}

void TimelinePanel::drawLane(const Lane& lane, float x0, float width, float height) {
    const ImVec2 top(x0, ImGui::GetCursorScreenPos().y);
    ImGui::SetCursorScreenPos(top);
    ImGui::PushID(lane.name.c_str());
    ImGui::InvisibleButton("lane", ImVec2(width, height));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImGui::GetWindowDrawList()->AddRectFilled(
        top, ImVec2(x0 + width, top.y + height),
        lane.name == chosen ? IM_COL32(45, 45, 70, 220) : IM_COL32(28, 28, 34, 200));
    drawGrid(top, width, height);
    if (lane.track < 0)
        return;
    // Within the lane, and within the list's own clip, so nothing of a lane scrolled away shows
    // over the ruler.
    ImGui::GetWindowDrawList()->PushClipRect(top, ImVec2(x0 + width, top.y + height), true);
    const float valueRange = drawLaneCurve(lane, top, width, height);
    const int hit = drawLaneKeys(lane, x0, width, top.y + height * 0.5f, hovered);
    ImGui::GetWindowDrawList()->PopClipRect();
    if (hovered && ImGui::IsMouseClicked(0))
        clickLane(lane, hit, valueRange);
    else if (hovered && hit >= 0 && ImGui::IsMouseClicked(1))
        startDrag(lane.track, hit, valueRange / 100.0f, false, true);
    if (hovered && hit >= 0 && !dragging)
        keyTooltip(lane.track, hit);
}

void TimelinePanel::endDrag() {
    if (dragging) {
        dragging = false;
        document.endGesture();
    }
}

void TimelinePanel::dragKeys() {
    if (!dragging)
        return;
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.MouseDown[dragButton]) {
        dragging = false;
        document.endGesture();
        return;
    }
    // SDL's own pointer, which follows every motion event: the interface's position can stand
    // still while the button holds the pointer grabbed.
    const ImVec2 mouse = pointer();
    const float dx = mouse.x - dragStartX;
    const float dy = mouse.y - dragStartY;
    if (dragKind == DragKind::SCALE) {
        scaleByDrag(dx, dy);
        return;
    }
    // In the lanes, and in the curve view with Shift, the drag moves along the axis it mostly goes:
    // rows, snapped to rows (to beats with Alt), or value; otherwise in the curve view both at once.
    const bool both = dragKind == DragKind::MOVE_IN_CURVE && !io.KeyShift;
    int rows = 0;
    float value = 0.0f;
    double stepSize = 0.0;
    if (both || std::fabs(dx) >= std::fabs(dy)) {
        const double exact = dx / pixelsPerRow;
        rows = static_cast<int>(std::lround(exact));
        if (io.KeyAlt) {
            // The key under the mouse lands on a beat; the others keep their distance to it.
            const double beat = MusicalGrid::ROWS_PER_BEAT;
            rows = static_cast<int>(std::lround((dragAnchorRow + exact) / beat) * beat) - dragAnchorRow;
        }
    }
    if (both || std::fabs(dx) < std::fabs(dy)) {
        // Rounded to a step that suits the track's range, so values read well in the script.
        stepSize = valueStep(dragValueScale);
        value = static_cast<float>(std::round(-dy * dragValueScale / stepSize) * stepSize);
    }
    document.revertGesture();
    if (rows != 0 || value != 0.0f)
        document.moveKeys(selection.refs(document), rows, value, stepSize);
}

bool TimelinePanel::beginWindow() {
    const ImGuiIO& io = ImGui::GetIO();
    layout = layoutTimeline(static_cast<int>(io.DisplaySize.x), static_cast<int>(io.DisplaySize.y),
                            askedHeight, demo.getWidth(), demo.getHeight());
    drawSplitter();
    ImGui::SetNextWindowPos(ImVec2(0.0f, static_cast<float>(layout.panelTop)));
    ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x, static_cast<float>(layout.panelHeight)));
    ImGui::SetNextWindowBgAlpha(1.0f);
    const std::string title =
        "timeline  " + file.path() + (file.isModified() ? "  (unsaved)" : "") + "###timeline";
    ImGui::Begin(title.c_str(), nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    if (file.isLoaded())
        return true;
    ImGui::TextUnformatted(
        (file.path() + " does not parse: fix it in a text editor, the panel follows").c_str());
    ImGui::End();
    return false;
}

void TimelinePanel::drawStatusLine() {
    // One line, so that the lanes below never shift: a conflict, else the last message, else the keys.
    const std::string& message = file.lastMessage();
    if (file.hasConflict()) {
        const std::string status = file.statusLine();
        const size_t at = status.find(file.path());
        const std::string line = status.substr(at == std::string::npos ? 0 : at);
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.2f, 1.0f), "%s", line.substr(0, line.find('\n')).c_str());
    } else
        ImGui::TextUnformatted(
            (message.empty()
                 ? std::string("I insert  Del delete  1-4 step/linear/smooth/ramp  "
                               "Enter value  Ctrl+C/V  Ctrl+Z/Shift+Z  Ctrl+S save  Ctrl+R take file  "
                               "+/- zoom  wheel zoom, Shift+wheel scroll")
                 : message)
                .c_str());
}

void TimelinePanel::drawValueField() {
    if (!editingValue)
        return;
    typedField("value (Enter sets it; an empty field leaves it)", valueText, sizeof valueText, focusValue,
               ImGuiInputTextFlags_CharsScientific | ImGuiInputTextFlags_AutoSelectAll);
    if (commitValue) {
        char* end = nullptr;
        const float v = std::strtof(valueText, &end);
        if (end != valueText && *end == '\0' && std::isfinite(v))
            document.setValue(selection.refs(document), v);
        editingValue = false;
        commitValue = false;
    }
}

void TimelinePanel::followPlayhead(double playhead, float width) {
    const double visible = width / pixelsPerRow;
    // The view follows the music while it plays, and jumps with every seek.
    const bool jumped = std::fabs(playhead - lastPlayhead) > 1.0 && !ImGui::IsMouseDown(0);
    lastPlayhead = playhead;
    if (jumped)
        following = true;
    if (following && (!transport.isPaused() || jumped) &&
        (playhead < viewRow || playhead > viewRow + visible * 0.9))
        viewRow = playhead - visible * 0.1;
}

void TimelinePanel::handleWheel(float x0, float top) {
    // Wheel over the timeline: zoom around the mouse; with Shift, scroll in time.
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = io.MousePos;
    if (mouse.x >= x0 && mouse.y >= top && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
        io.MouseWheel != 0.0f) {
        if (io.KeyShift) {
            viewRow -= io.MouseWheel * 40.0 / pixelsPerRow;
        } else {
            const double at = xToRow(mouse.x, x0);
            pixelsPerRow = std::clamp(pixelsPerRow * std::pow(1.25, io.MouseWheel), 0.05, 64.0);
            viewRow = at - (mouse.x - x0) / pixelsPerRow;
        }
        following = false;
    }
    if (io.MouseWheelH != 0.0f) {
        viewRow -= io.MouseWheelH * 40.0 / pixelsPerRow;
        following = false;
    }
}

void TimelinePanel::drawLaneRow(const Lane& lane, int index, float x0, float width, double playhead) {
    const float rowY = ImGui::GetCursorScreenPos().y;
    const float nameX = ImGui::GetCursorScreenPos().x;
    if (!ImGui::IsRectVisible(ImVec2(x0 - nameX + width, LANE_HEIGHT))) {
        // Scrolled out of view: only its place is kept, the frame pays nothing for it.
        ImGui::SetCursorScreenPos(ImVec2(nameX, rowY + LANE_HEIGHT));
        ImGui::Dummy(ImVec2(1.0f, 0.0f));
        return;
    }
    char value[32];
    std::snprintf(value, sizeof value, "%.3f", valueAt(lane, playhead));
    const std::string label = lane.name + laneNote(lane);
    ImGui::PushID(index);
    const float names = static_cast<float>(layout.nameWidth);
    if (ImGui::Selectable(label.c_str(), lane.name == chosen, 0, ImVec2(names - 70.0f, LANE_HEIGHT - 4.0f)))
        chosen = lane.name;
    laneMenu(lane);
    ImGui::PopID();
    ImGui::GetWindowDrawList()->AddText(ImVec2(nameX + names - 66.0f, rowY), IM_COL32(200, 220, 255, 255),
                                        value);
    if (ImGui::IsWindowHovered() &&
        ImGui::IsMouseHoveringRect(ImVec2(nameX + names - 70.0f, rowY), ImVec2(nameX + names, rowY + LANE_HEIGHT)))
        ImGui::SetTooltip("%s at the playhead: %.9g%s", lane.name.c_str(), valueAt(lane, playhead),
                          lane.played != nullptr ? "" : "\n(the demo never reads it)");
    ImGui::SetCursorScreenPos(ImVec2(x0, rowY));
    drawLane(lane, x0, width, LANE_HEIGHT - 2.0f);
    markSilenced(lane, x0, width, rowY);
    if (lane.track >= 0)
        laneSpans.push_back(LaneSpan{lane.track, rowY, rowY + LANE_HEIGHT});
    ImGui::SetCursorScreenPos(ImVec2(nameX, rowY + LANE_HEIGHT));
    ImGui::Dummy(ImVec2(1.0f, 0.0f));
}

void TimelinePanel::drawLanes(const TimelineLanes& laneList, const Lane* current, float x0, float width,
                              double playhead) {
    const ImGuiIO& io = ImGui::GetIO();
    const std::vector<Lane>& all = laneList.lanes;
    const std::vector<std::string>& groups = laneList.groups;
    // The wheel zooms over the lanes and scrolls the list over the names.
    ImGui::BeginChild("lanes", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoScrollWithMouse);
    if (ImGui::IsWindowHovered() && io.MousePos.x < x0 && io.MouseWheel != 0.0f)
        ImGui::SetScrollY(ImGui::GetScrollY() - io.MouseWheel * LANE_HEIGHT * 3.0f);
    int openGroup = -2;
    bool open = true;
    for (size_t i = 0; i < all.size(); i++) {
        const Lane& lane = all[i];
        if (lane.group != openGroup) {
            openGroup = lane.group;
            // Every group has a header, the tracks without a "group:" too, so that each folds.
            const std::string& g = groups[openGroup];
            ImGui::SetNextItemOpen(true, ImGuiCond_Once);
            open = ImGui::CollapsingHeader(((g.empty() ? "(no group)" : g) + "###group" + g).c_str());
        }
        if (open)
            drawLaneRow(lane, static_cast<int>(i), x0, width, playhead);
    }
    if (current != nullptr && current->track < 0 && current->played != nullptr) {
        if (ImGui::Button(("add track " + current->name + " to the script").c_str()))
            document.addTrack(current->name);
    }
    ImGui::EndChild();
}

void TimelinePanel::draw() {
    if (!shown || !beginWindow()) {
        enterClaimed = false;
        return;
    }
    drawStatusLine();
    drawValueField();
    drawScaleField();

    const float names = static_cast<float>(layout.nameWidth);
    const float x0 = ImGui::GetCursorScreenPos().x + names;
    const float width = std::max(50.0f, ImGui::GetContentRegionAvail().x - names);
    const double playhead = transport.getTime() * MusicalGrid::ROW_RATE;
    followPlayhead(playhead, width);
    lastWidth = width;

    mutes.kept = structuralTracks(document);
    frameLanes = lanes();
    const TimelineLanes laneList = filtered(frameLanes);
    const Lane* current = nullptr;
    for (const Lane& lane : laneList.lanes) {
        if (lane.name == chosen)
            current = &lane;
    }
    const float curveTop = ImGui::GetCursorScreenPos().y;
    curveBox.shown = false;
    drawCurve(current, x0, width);
    drawFilter(x0, curveTop);
    drawRuler(x0, width);
    drawMusic(x0, width);
    handleWheel(x0, curveTop);
    const TimelineView held = limitView(TimelineView{viewRow, pixelsPerRow}, width, endRow());
    viewRow = held.firstRow;
    pixelsPerRow = held.pixelsPerRow;
    laneSpans.clear();
    drawLanes(laneList, current, x0, width, playhead);
    curveMouse();
    rubberBand(x0);
    applyMutes();

    // The playhead across the curve, the ruler and the lanes.
    const float px = rowToX(playhead, x0);
    if (px >= x0 && px <= x0 + width)
        ImGui::GetForegroundDrawList()->AddLine(
            ImVec2(px, curveTop), ImVec2(px, ImGui::GetIO().DisplaySize.y), IM_COL32(255, 60, 60, 255), 2.0f);
    dragKeys();
    deleteTrackAfterFrame();
    enterClaimed = false;
    ImGui::End();
}

void TimelinePanel::deleteTrackAfterFrame() {
    if (deleteAfterFrame.empty())
        return;
    document.deleteTrack(document.findTrack(deleteAfterFrame));
    deleteAfterFrame.clear();
}

double TimelinePanel::endRow() const {
    const Player& player = demo.getPlayer();
    if (player.getSampleRate() <= 0)
        return 0.0;
    return static_cast<double>(player.getSampleCount()) / player.getSampleRate() * MusicalGrid::ROW_RATE;
}

bool TimelinePanel::takeEnter() {
    const bool was = enterClaimed;
    enterClaimed = false;
    return was;
}

void TimelinePanel::startDrag(int track, int key, float valueScale, bool inCurve, bool scale) {
    if (scale) {
        // The right button on a key of the selection scales it; on another key, that key alone.
        const KeyRef ref{track, key};
        if (!selection.contains(document, ref))
            selection.set(document, {ref});
        scaleRowPivot = playRow();
        // Values turn around their mean, or around zero with Ctrl.
        scaleValuePivot = ImGui::GetIO().KeyCtrl ? 0.0 : meanValue(document, selection.refs(document));
    }
    // One undo step however far the drag goes.
    dragging = true;
    dragKind = scale ? DragKind::SCALE : inCurve ? DragKind::MOVE_IN_CURVE : DragKind::MOVE;
    dragButton = scale ? 1 : 0;
    dragAnchorRow = document.tracks()[track].keys[key].row;
    dragStartX = pointer().x;
    dragStartY = pointer().y;
    dragValueScale = valueScale;
    document.beginGesture();
}

bool TimelinePanel::scaleSelection(double timeFactor, double valueFactor, double pivotValue,
                                   double valueStep) {
    // The scaled keys keep their identities, so the selection needs no finding again: a key that lost
    // its row to another is gone from the text, and comes back chosen with an undo.
    return document.scaleKeys(selection.refs(document), timeFactor, scaleRowPivot, valueFactor, pivotValue,
                              valueStep);
}

void TimelinePanel::scaleByDrag(float dx, float dy) {
    const ImGuiIO& io = ImGui::GetIO();
    // Sideways: the grabbed key follows the pointer, the others keep their share of its distance
    // to the playhead. Up doubles the values' spread every 50 pixels, down halves it. With Shift,
    // only along the axis the drag mostly goes.
    double timeFactor = 1.0, valueFactor = 1.0;
    const bool sideways = std::fabs(dx) >= std::fabs(dy);
    if (!io.KeyShift || sideways) {
        const double from = dragAnchorRow - scaleRowPivot;
        timeFactor = from != 0.0 ? (from + dx / pixelsPerRow) / from : 1.0;
        timeFactor = std::max(timeFactor, 0.01);
    }
    if (!io.KeyShift || !sideways)
        valueFactor = std::pow(2.0, -dy / 50.0);
    document.revertGesture();
    scaleSelection(timeFactor, valueFactor, scaleValuePivot, valueStep(dragValueScale));
}

void TimelinePanel::drawScaleField() {
    if (!editingScale)
        return;
    typedField("scale by TIME [VALUE [AROUND]] (time around the playhead, value around the mean)", scaleText,
               sizeof scaleText, focusScale, ImGuiInputTextFlags_AutoSelectAll);
    if (!takeEnter())
        return;
    editingScale = false;
    double factors[3] = {1.0, 1.0, meanValue(document, selection.refs(document))};
    std::istringstream in(scaleText);
    std::string word;
    for (int i = 0; i < 3 && in >> word; i++) {
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        if (end == word.c_str() || *end != '\0' || !std::isfinite(v))
            return; // not numbers: nothing changes
        factors[i] = v;
    }
    scaleRowPivot = playRow();
    scaleSelection(factors[0], factors[1], factors[2], 0.0);
}

void TimelinePanel::curveMouse() {
    if (!curveBox.shown || curveBox.track < 0 || dragging || band != Band::NONE)
        return;
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = io.MousePos;
    const CurveBox& c = curveBox;
    if (mouse.x < c.x0 || mouse.x > c.x0 + c.width || mouse.y < c.top || mouse.y > c.top + c.height ||
        !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
        return;
    const double perPixel = (c.high - c.low) / (c.height - 8.0f);
    const auto yOf = [&](double v) {
        return c.top + c.height - 4.0f - static_cast<float>((v - c.low) / perPixel);
    };
    const std::vector<track_key>& keys = document.tracks()[c.track].keys;
    int hit = -1;
    for (size_t k = 0; k < keys.size(); k++) {
        if (std::fabs(rowToX(keys[k].row, c.x0) - mouse.x) <= 6.0f &&
            std::fabs(yOf(keys[k].value) - mouse.y) <= 6.0f)
            hit = static_cast<int>(k);
    }
    if (hit >= 0)
        keyTooltip(c.track, hit);
    const bool left = ImGui::IsMouseClicked(0), right = ImGui::IsMouseClicked(1);
    if (!left && !right)
        return;
    if (hit < 0) {
        if (left) {
            if (!io.KeyShift && !io.KeyCtrl)
                selection.clear();
            band = Band::CURVE;
            bandAdds = io.KeyShift || io.KeyCtrl;
            bandX = mouse.x;
            bandY = mouse.y;
        }
        return;
    }
    const KeyRef ref{c.track, hit};
    if (left && !selection.contains(document, ref)) {
        if (io.KeyShift || io.KeyCtrl)
            selection.add(document, {ref});
        else
            selection.set(document, {ref});
    }
    startDrag(c.track, hit, static_cast<float>(perPixel), true, right);
}

void TimelinePanel::rubberBand(float x0) {
    if (band == Band::NONE)
        return;
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = pointer();
    ImGui::GetForegroundDrawList()->AddRect(ImVec2(std::min(bandX, mouse.x), std::min(bandY, mouse.y)),
                                            ImVec2(std::max(bandX, mouse.x), std::max(bandY, mouse.y)),
                                            IM_COL32(255, 230, 0, 255));
    if (io.MouseDown[0])
        return;
    const double rowA = xToRow(bandX, x0), rowB = xToRow(mouse.x, x0);
    std::vector<KeyRef> inside;
    if (band == Band::LANES) {
        std::vector<int> tracks;
        for (const LaneSpan& span : laneSpans) {
            if (span.bottom > std::min(bandY, mouse.y) && span.top < std::max(bandY, mouse.y))
                tracks.push_back(span.track);
        }
        inside = keysInRows(document, tracks, rowA, rowB);
    } else if (curveBox.shown && curveBox.track >= 0) {
        const CurveBox& c = curveBox;
        const auto valueOf = [&](float y) {
            return c.low + (c.top + c.height - 4.0f - y) * (c.high - c.low) / (c.height - 8.0f);
        };
        inside = keysInBox(document, c.track, rowA, rowB, valueOf(bandY), valueOf(mouse.y));
    }
    if (bandAdds)
        selection.add(document, inside);
    else
        selection.set(document, inside);
    band = Band::NONE;
}

void TimelinePanel::keyTooltip(int track, int key) const {
    const track_key& k = document.tracks()[track].keys[key];
    ImGui::SetTooltip("row %d  %s\nvalue %s  %s", k.row, formatMusicPosition(rowStart(k.row)).c_str(),
                      formatValue(k.value).c_str(), interpolationName(k.type).c_str());
}

void TimelinePanel::drawFilter(float x0, float top) {
    // At the foot of the names' column beside the curve, so the lanes keep their place.
    const ImVec2 back = ImGui::GetCursorScreenPos();
    const float names = static_cast<float>(layout.nameWidth);
    ImGui::SetCursorScreenPos(
        ImVec2(x0 - names, top + static_cast<float>(layout.curveHeight) - ImGui::GetFrameHeight()));
    ImGui::SetNextItemWidth(names - 50.0f);
    ImGui::InputText("filter", filterText, sizeof filterText);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("show only the lanes whose names hold every word typed, in any case\n"
                          "(\"sun g\" finds sky:sun.g)");
    ImGui::SetCursorScreenPos(back);
}

TimelineLanes TimelinePanel::filtered(const TimelineLanes& all) const {
    if (filterText[0] == '\0')
        return all;
    TimelineLanes kept;
    kept.groups = all.groups;
    for (int i : filterLanes(all, filterText))
        kept.lanes.push_back(all.lanes[i]);
    return kept;
}

std::string TimelinePanel::laneNote(const Lane& lane) const {
    if (lane.track < 0)
        return "  (not in script)";
    if (mutes.muted.count(lane.name))
        return "  (muted)";
    if (mutes.soloed.count(lane.name))
        return "  (solo)";
    if (!mutes.soloed.empty() && mutes.kept.count(lane.name))
        return "  (structural)"; // plays on under a solo: it chooses what is shown
    return mutes.silenced(lane.name) ? "  (silent)" : "";
}

void TimelinePanel::markSilenced(const Lane& lane, float x0, float width, float top) {
    if (!mutes.silenced(lane.name))
        return;
    // Hatched over the lane: it plays as a track without keys.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(ImVec2(x0, top), ImVec2(x0 + width, top + LANE_HEIGHT - 2.0f), true);
    for (float x = x0 - LANE_HEIGHT; x < x0 + width; x += 12.0f)
        draw->AddLine(ImVec2(x, top + LANE_HEIGHT), ImVec2(x + LANE_HEIGHT, top), IM_COL32(200, 60, 60, 160));
    draw->PopClipRect();
}

void TimelinePanel::laneMenu(const Lane& lane) {
    if (!ImGui::BeginPopupContextItem("lane menu"))
        return;
    if (lane.track >= 0) {
        if (ImGui::IsWindowAppearing()) {
            std::snprintf(nameText, sizeof nameText, "%s", lane.name.c_str());
            ImGui::SetKeyboardFocusHere();
        }
        ImGui::InputText("name (Enter renames)", nameText, sizeof nameText,
                         ImGuiInputTextFlags_AutoSelectAll);
        if (takeEnter()) {
            const int track = document.findTrack(lane.name);
            if (document.renameTrack(track, nameText) && chosen == lane.name)
                chosen = nameText;
            ImGui::CloseCurrentPopup();
        }
        // Deleted once the frame is drawn: the frame's lanes, spans and curve point into the
        // document by track index, and a track gone in the middle of it would leave them pointing
        // past its end.
        if (ImGui::MenuItem("delete the track"))
            deleteAfterFrame = lane.name;
    }
    std::vector<std::string> group;
    for (const Lane& l : frameLanes.lanes) {
        if (l.group == lane.group)
            group.push_back(l.name);
    }
    const std::string& groupName = frameLanes.groups[lane.group];
    if (ImGui::MenuItem("mute", nullptr, mutes.muted.count(lane.name) > 0))
        TrackMutes::toggle(mutes.muted, {lane.name});
    if (ImGui::MenuItem("solo", nullptr, mutes.soloed.count(lane.name) > 0))
        TrackMutes::toggle(mutes.soloed, {lane.name});
    if (ImGui::MenuItem(("mute the group " + groupName).c_str()))
        TrackMutes::toggle(mutes.muted, group);
    if (ImGui::MenuItem(("solo the group " + groupName).c_str()))
        TrackMutes::toggle(mutes.soloed, group);
    ImGui::EndPopup();
}

void TimelinePanel::applyMutes() {
    std::set<std::string> silent;
    if (!mutes.empty()) {
        for (const ScriptTrack& t : document.tracks()) {
            if (mutes.silenced(t.name))
                silent.insert(t.name);
        }
    }
    file.setSilenced(silent);
}

bool TimelinePanel::rulerSections(float x0) {
    const ImGuiIO& io = ImGui::GetIO();
    const std::vector<ScriptSection>& sections = document.sections();
    int near = -1;
    if (ImGui::IsItemHovered()) {
        for (size_t i = 0; i < sections.size(); i++) {
            if (std::fabs(rowToX(sections[i].row, x0) - io.MousePos.x) <= 5.0f)
                near = static_cast<int>(i);
        }
    }
    // A marker dragged along the ruler moves its section, in rows (on beats with Alt), one undo step.
    if (ImGui::IsItemClicked(0) && near >= 0) {
        sectionDrag = near;
        dragStartX = pointer().x;
        dragAnchorRow = sections[near].row;
        document.beginGesture();
    }
    if (sectionDrag >= 0) {
        if (!io.MouseDown[0]) {
            document.endGesture();
            sectionDrag = -1;
        } else {
            double row = dragAnchorRow + (pointer().x - dragStartX) / pixelsPerRow;
            if (io.KeyAlt)
                row = std::round(row / MusicalGrid::ROWS_PER_BEAT) * MusicalGrid::ROWS_PER_BEAT;
            document.revertGesture();
            document.moveSection(sectionDrag, static_cast<int>(std::max(0L, std::lround(row))));
            return true;
        }
    }
    // A right click: a new section there, or the one under the pointer renamed or deleted.
    if (ImGui::IsItemClicked(1)) {
        menuSection = near;
        menuRow = static_cast<int>(std::max(0L, std::lround(xToRow(io.MousePos.x, x0))));
        std::snprintf(nameText, sizeof nameText, "%s", near >= 0 ? sections[near].name.c_str() : "");
        ImGui::OpenPopup("section menu");
    }
    if (ImGui::BeginPopup("section menu")) {
        if (ImGui::IsWindowAppearing())
            ImGui::SetKeyboardFocusHere();
        const bool known = menuSection >= 0 && menuSection < static_cast<int>(sections.size());
        if (!known)
            ImGui::Text("a section at %s", formatMusicPosition(rowStart(menuRow)).c_str());
        ImGui::InputText(known ? "name (Enter renames)" : "name (Enter adds it)", nameText, sizeof nameText,
                         ImGuiInputTextFlags_AutoSelectAll);
        if (takeEnter()) {
            if (known)
                document.renameSection(menuSection, nameText);
            else
                document.addSection(menuRow, nameText);
            ImGui::CloseCurrentPopup();
        }
        if (known && ImGui::MenuItem("delete the section")) {
            document.deleteSection(menuSection);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    return false;
}

void TimelinePanel::fitToKeys() {
    int first = 0, last = 0;
    if (!keySpan(document, selection.refs(document), first, last))
        return;
    const TimelineView view = fitView(first, last, lastWidth, endRow());
    viewRow = view.firstRow;
    pixelsPerRow = view.pixelsPerRow;
    following = false;
}

void TimelinePanel::seekNeighbourKey(int direction) {
    int row = 0;
    if (neighbourKeyRow(document, currentTrack(), playRow(), direction, row))
        transport.seekRow(std::max(0, row));
}

void TimelinePanel::drawSplitter() {
    // A strip of its own between the picture and the panel: dragged, the panel follows the pointer.
    const float width = ImGui::GetIO().DisplaySize.x;
    ImGui::SetNextWindowPos(ImVec2(0.0f, static_cast<float>(layout.splitterTop)));
    ImGui::SetNextWindowSize(ImVec2(width, static_cast<float>(TimelineMeasure::SPLITTER)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::Begin("###splitter", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::InvisibleButton("split", ImVec2(width, static_cast<float>(TimelineMeasure::SPLITTER)));
    const bool held = ImGui::IsItemActive();
    if (held || ImGui::IsItemHovered())
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    const float top = static_cast<float>(layout.splitterTop);
    ImGui::GetWindowDrawList()->AddRectFilled(
        ImVec2(0.0f, top), ImVec2(width, top + TimelineMeasure::SPLITTER),
        held ? IM_COL32(120, 120, 150, 255) : IM_COL32(60, 60, 72, 255));
    ImGui::End();
    ImGui::PopStyleVar(2);
    if (held) {
        // SDL's pointer, as for a key drag: the interface's may stand still under a grab.
        const float y = pointer().y + TimelineMeasure::SPLITTER * 0.5f;
        askedHeight = std::max(1, static_cast<int>(std::lround(ImGui::GetIO().DisplaySize.y - y)));
    } else if (askedHeight > 0) {
        askedHeight = layout.panelHeight; // what the window allowed, so a drag back starts from it
    }
}

ScreenRect TimelinePanel::pictureArea(int surfaceWidth, int surfaceHeight) const {
    if (!shown)
        return ScreenRect{};
    const TimelineLayout now =
        layoutTimeline(surfaceWidth, surfaceHeight, askedHeight, demo.getWidth(), demo.getHeight());
    return ScreenRect{0, 0, surfaceWidth, now.splitterTop};
}

void TimelinePanel::drawMusic(float x0, float width) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 top(x0, ImGui::GetCursorScreenPos().y);
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(width, WAVE_HEIGHT + LEVELS_HEIGHT));
    const bool hovered = ImGui::IsItemHovered();
    draw->AddRectFilled(top, ImVec2(x0 + width, top.y + WAVE_HEIGHT + LEVELS_HEIGHT),
                        IM_COL32(16, 18, 24, 255));
    const Player& player = demo.getPlayer();
    if (hovered && player.getSampleRate() > 0) {
        // The levels the effects read at the pointer's row.
        const long row = std::max(0L, std::lround(xToRow(ImGui::GetIO().MousePos.x, x0)));
        const double seconds = rowStart(row);
        const int frame = static_cast<int>(std::clamp(seconds * player.getSampleRate(), 0.0,
                                                      std::max(0.0, player.getSampleCount() - 1.0)));
        ImGui::SetTooltip("row %ld  %s  %.2f s\nbass %.3f  treble %.3f (the levels the effects read)", row,
                          formatMusicPosition(seconds).c_str(), seconds, player.getFftBassAt(frame),
                          player.getFftTrebleAt(frame));
    }
    const Waveform& wave = player.getWaveform();
    // One column a pixel; the summary's level is picked for the zoom, so a column reads a few
    // buckets at most, whatever the music's length.
    const double framesPerRow = player.getSampleRate() / MusicalGrid::ROW_RATE;
    const double framesPerColumn = framesPerRow / pixelsPerRow;
    const int columns = static_cast<int>(width);
    wave.columns(viewRow * framesPerRow, framesPerColumn, columns, peaks);
    const float mid = top.y + WAVE_HEIGHT * 0.5f;
    const float scale = (WAVE_HEIGHT * 0.5f - 1.0f) / 32768.0f;
    const float bassPeak = wave.getBassPeak();
    const float treblePeak = wave.getTreblePeak();
    const float levelsTop = top.y + WAVE_HEIGHT;
    const int blocks = player.getSampleCount() / Player::BLOCK_FRAMES;
    for (int i = 0; i < columns; i++) {
        const Waveform::Peak& p = peaks[i];
        if (p.empty)
            continue;
        const float x = x0 + static_cast<float>(i);
        draw->AddRectFilled(ImVec2(x, mid - p.high * scale), ImVec2(x + 1.0f, mid - p.low * scale + 1.0f),
                            IM_COL32(90, 170, 220, 255));
        // The loudest block under the column, of a few at most.
        const double first = viewRow * framesPerRow + framesPerColumn * i;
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
    drawGrid(top, width, WAVE_HEIGHT + LEVELS_HEIGHT);
}
