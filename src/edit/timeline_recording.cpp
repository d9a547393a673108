#include "timeline_recording.h"

#include "demo.h"
#include "music_position.h"
#include "musical_grid.h"
#include "script_file.h"
#include "timeline_drawing.h"
#include "transport.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const ImU32 ARMED_RED = IM_COL32(230, 40, 40, 255);

// The values a lane's fader spans: from the lowest to the highest of 0 and the track's keys, as its
// small curve is scaled; 0 to 1 when they all stand on one value.
void valueRange(const TimelineState& s, const TimelineLane& lane, double& low, double& high) {
    low = high = 0.0;
    if (lane.track >= 0) {
        for (const track_key& k : s.document.tracks()[lane.track].keys) {
            low = std::min(low, static_cast<double>(k.value));
            high = std::max(high, static_cast<double>(k.value));
        }
    }
    if (high - low < 1e-6)
        high = low + 1.0;
}

// The lane's drag step, which a held key moves the value by each row, and which fader values keep to.
double valueStepOf(const TimelineState& s, const TimelineLane& lane) {
    static const std::vector<track_key> none;
    return takeTolerance(lane.track >= 0 ? s.document.tracks()[lane.track].keys : none, {});
}

float onStep(double value, double step) {
    return static_cast<float>(std::round(value / step) * step);
}

double playhead(const TimelineState& s) {
    return s.transport.getTime() * MusicalGrid::ROW_RATE;
}

// The value held on the lane now, or else the one its track plays at the playhead.
float heldOrPlayed(const TimelineState& s, const TimelineLane& lane) {
    float held = 0.0f;
    if (s.recorder.heldValue(lane.name, held))
        return held;
    return static_cast<float>(s.valueAt(lane, playhead(s)));
}

const TimelineLane* laneNamed(const TimelineState& s, const std::string& name) {
    const int at = s.frameLanes.find(name);
    return at >= 0 ? &s.frameLanes.lanes[static_cast<size_t>(at)] : nullptr;
}

// The rows whose start lies within the loop: the loop's marks are times, set at a row's start when
// the playhead stood on one, anywhere when it played.
void loopRows(const Transport& transport, TakeRecorder::Frame& frame) {
    frame.looping = transport.isLooping();
    if (!frame.looping)
        return;
    frame.loopFirst = rowAt(transport.getLoopStart());
    if (rowStart(frame.loopFirst) < transport.getLoopStart())
        frame.loopFirst++;
    frame.loopLast = rowAt(transport.getLoopEnd());
    if (rowStart(frame.loopLast) >= transport.getLoopEnd())
        frame.loopLast--;
}

// Up or Down still held on the chosen armed track: a step for each row played since the last frame.
void followHeldKey(TimelineState& s) {
    if (s.keyDirection == 0)
        return;
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    const bool down = keys[s.keyDirection > 0 ? SDL_SCANCODE_UP : SDL_SCANCODE_DOWN] != 0;
    const TimelineLane* lane = laneNamed(s, s.chosen);
    if (!down || lane == nullptr || !s.recorder.isArmed(s.chosen) || ImGui::GetIO().WantTextInput) {
        s.keyDirection = 0;
        return;
    }
    const int row = s.playRow();
    // A loop coming round moves the value no further than the rows played.
    const int passed = std::max(0, row - s.keyRow);
    s.keyRow = row;
    const double step = valueStepOf(s, *lane);
    s.keyValue = onStep(s.keyValue + passed * s.keyDirection * step, step);
    s.recorder.hold(s.chosen, s.keyValue, static_cast<float>(s.keyDirection * step));
}

// A held value plays in place of its track's keys, in this window only, so that the picture shows
// what is being recorded; let go, the track plays its keys again.
void playHeldValues(TimelineState& s) {
    bool letGo = false;
    for (auto at = s.heldTracks.begin(); at != s.heldTracks.end();) {
        float value = 0.0f;
        if (s.recorder.heldValue(*at, value)) {
            ++at;
            continue;
        }
        at = s.heldTracks.erase(at);
        letGo = true;
    }
    for (const std::string& name : s.recorder.armed()) {
        float value = 0.0f;
        if (!s.recorder.heldValue(name, value))
            continue;
        s.demo.setTrackKeys(name, {track_key{0, value, KEY_STEP}});
        s.heldTracks.insert(name);
    }
    if (letGo)
        s.file.reapply();
}

} // namespace

bool recordingKey(TimelineState& s, int key, bool shift, bool repeat) {
    if (key == SDLK_r) {
        if (repeat)
            return true;
        if (shift)
            s.recorder.toggleMode();
        else if (!s.chosen.empty())
            s.recorder.toggleArm(s.chosen);
        return true;
    }
    if ((key != SDLK_UP && key != SDLK_DOWN) || !s.recorder.isArmed(s.chosen))
        return false;
    const TimelineLane* lane = laneNamed(s, s.chosen);
    if (repeat || lane == nullptr)
        return true;
    // A press moves the value a step at once; held, a step more for each row played.
    s.keyDirection = key == SDLK_UP ? 1 : -1;
    s.keyRow = s.playRow();
    const double step = valueStepOf(s, *lane);
    s.keyValue = onStep(heldOrPlayed(s, *lane) + s.keyDirection * step, step);
    s.recorder.hold(s.chosen, s.keyValue);
    return true;
}

float faderWidth(const TimelineState& s, const TimelineLane& lane) {
    if (!s.recorder.isArmed(lane.name))
        return 0.0f;
    return std::min(72.0f, std::max(0.0f, (static_cast<float>(s.layout.nameWidth) - 70.0f) * 0.5f));
}

void drawFader(TimelineState& s, const TimelineLane& lane, ImVec2 at, float width) {
    if (width <= 0.0f)
        return;
    const float height = LANE_HEIGHT - 4.0f;
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + 6.0f, at.y + height * 0.5f), 4.5f, ARMED_RED);
    const ImVec2 box(at.x + 14.0f, at.y + 4.0f);
    const ImVec2 size(std::max(width - 18.0f, 4.0f), height - 8.0f);
    ImGui::SetCursorScreenPos(box);
    ImGui::PushID(lane.name.c_str());
    ImGui::InvisibleButton("fader", size);
    ImGui::PopID();
    double low = 0.0, high = 1.0;
    valueRange(s, lane, low, high);
    if (ImGui::IsItemActivated()) {
        // From the value it shows, so that a press alone holds the value playing now.
        s.faderStartX = pointer().x;
        s.faderStartValue = heldOrPlayed(s, lane);
    }
    float value = heldOrPlayed(s, lane);
    if (ImGui::IsItemActive()) {
        const double step = valueStepOf(s, lane);
        value = onStep(s.faderStartValue + (pointer().x - s.faderStartX) / size.x * (high - low), step);
        s.recorder.hold(lane.name, value);
    } else if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s: drag to hold a value; while the music plays it is recorded",
                          lane.name.c_str());
    }
    // On the foreground list: the fader follows the track's value while the music plays.
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    draw->PushClipRect(ImGui::GetWindowDrawList()->GetClipRectMin(),
                       ImGui::GetWindowDrawList()->GetClipRectMax(), false);
    const float share = static_cast<float>(std::clamp((value - low) / (high - low), 0.0, 1.0));
    const ImVec2 end(box.x + size.x, box.y + size.y);
    draw->AddRectFilled(box, end, IM_COL32(50, 30, 30, 255));
    const bool held = s.heldTracks.count(lane.name) != 0 || ImGui::IsItemActive();
    draw->AddRectFilled(box, ImVec2(box.x + size.x * share, end.y),
                        held ? IM_COL32(230, 70, 60, 255) : IM_COL32(140, 70, 70, 255));
    draw->PopClipRect();
}

void drawTake(const TimelineState& s, const TimelineLane& lane, ImVec2 top, float width, float height) {
    const std::vector<TakeSample>* take = s.recorder.takeInProgress(lane.name);
    if (take == nullptr || take->empty())
        return;
    double low = 0.0, high = 1.0;
    valueRange(s, lane, low, high);
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const ImVec2 clipMin(std::max(top.x, ImGui::GetWindowDrawList()->GetClipRectMin().x),
                         std::max(top.y, ImGui::GetWindowDrawList()->GetClipRectMin().y));
    const ImVec2 clipMax(std::min(top.x + width, ImGui::GetWindowDrawList()->GetClipRectMax().x),
                         std::min(top.y + height, ImGui::GetWindowDrawList()->GetClipRectMax().y));
    draw->PushClipRect(clipMin, clipMax, false);
    const float first = s.rowToX(take->front().row, top.x), last = s.rowToX(take->back().row + 1, top.x);
    draw->AddRectFilled(ImVec2(first, top.y), ImVec2(last, top.y + height), IM_COL32(230, 40, 40, 60));
    std::vector<ImVec2> points;
    for (const TakeSample& sample : *take) {
        const float y =
            top.y + height - 2.0f - static_cast<float>((sample.value - low) / (high - low)) * (height - 4.0f);
        points.emplace_back(s.rowToX(sample.row, top.x), y);
        points.emplace_back(s.rowToX(sample.row + 1, top.x), y);
    }
    draw->AddPolyline(points.data(), static_cast<int>(points.size()), ARMED_RED, 0, 2.0f);
    draw->PopClipRect();
}

void recordFrame(TimelineState& s) {
    followHeldKey(s);
    TakeRecorder::Frame frame;
    frame.row = s.playRow();
    frame.playing = !s.transport.isPaused();
    loopRows(s.transport, frame);
    for (TakeRecorder::Take& take : s.recorder.advance(frame))
        s.pendingTakes.push_back(std::move(take));
    // A drag holds the document's one gesture: the take waits for its end.
    if (!s.pendingTakes.empty() && !s.dragging) {
        RecordedStep step;
        writeTakes(s.document, s.pendingTakes, step);
        s.pendingTakes.clear();
    }
    playHeldValues(s);
}

std::string recordingStatus(const TimelineState& s) {
    const size_t armed = s.recorder.armed().size();
    if (armed == 0)
        return "";
    const bool latch = s.recorder.getMode() == TakeRecorder::Mode::LATCH;
    return std::string(s.recorder.isRecording() ? "RECORDING" : "armed") + " " + std::to_string(armed) +
           (armed == 1 ? " track, " : " tracks, ") + (latch ? "latch" : "touch") + " (Shift+R)  ";
}
