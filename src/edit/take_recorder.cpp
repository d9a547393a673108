#include "take_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

bool TakeRecorder::toggleArm(const std::string& track) {
    for (auto at = arms.begin(); at != arms.end(); ++at) {
        if (at->track == track) {
            if (at->recording)
                endTake(*at, last, disarmedTakes);
            arms.erase(at);
            return false;
        }
    }
    Arm arm;
    arm.track = track;
    arms.push_back(std::move(arm));
    return true;
}

bool TakeRecorder::isArmed(const std::string& track) const {
    return find(track) != nullptr;
}

std::vector<std::string> TakeRecorder::armed() const {
    std::vector<std::string> names;
    for (const Arm& a : arms)
        names.push_back(a.track);
    return names;
}

void TakeRecorder::toggleMode() {
    mode = mode == Mode::TOUCH ? Mode::LATCH : Mode::TOUCH;
    for (Arm& a : arms)
        a.latched = false;
}

void TakeRecorder::hold(const std::string& track, float value, float perRow) {
    if (Arm* a = find(track)) {
        a->value = value;
        a->perRow = perRow;
        a->touched = true;
    }
}

bool TakeRecorder::heldValue(const std::string& track, float& value) const {
    const Arm* a = find(track);
    if (a == nullptr || !(a->holding || a->touched))
        return false;
    value = a->value;
    return true;
}

const std::vector<TakeSample>* TakeRecorder::takeInProgress(const std::string& track) const {
    const Arm* a = find(track);
    return a != nullptr && a->recording ? &a->take : nullptr;
}

bool TakeRecorder::isRecording() const {
    return std::any_of(arms.begin(), arms.end(), [](const Arm& a) { return a.recording; });
}

std::vector<TakeRecorder::Take> TakeRecorder::advance(const Frame& frame) {
    std::vector<Take> ended = std::move(disarmedTakes);
    disarmedTakes.clear();
    const bool pausing = seenFrame && last.playing && !frame.playing;
    const bool starting = seenFrame && !last.playing && frame.playing;
    for (Arm& a : arms) {
        // A value let go (a key released) stands from then on, even while latched.
        if (!a.touched)
            a.perRow = 0.0f;
        const bool heldBefore = mode == Mode::LATCH ? a.latched : a.touched;
        // The rows up to the pause were played with the value held.
        if (pausing && a.recording && heldBefore && !a.take.empty() && frame.row > a.take.back().row)
            fill(a, a.take.back().row + 1, frame.row);
        if (pausing)
            a.latched = false;
        if (a.touched && mode == Mode::LATCH)
            a.latched = true;
        a.holding = mode == Mode::LATCH ? a.latched : a.touched;
        a.touched = false;
        if (!frame.playing || !a.holding) {
            if (a.recording)
                endTake(a, frame, ended);
            continue;
        }
        if (!a.recording) {
            // Play began this frame with the value already held: from the row it began at.
            a.recording = true;
            a.take.clear();
            fill(a, starting && last.row <= frame.row ? last.row : frame.row, frame.row);
            continue;
        }
        const long lastRow = a.take.back().row;
        if (frame.row >= lastRow) {
            fill(a, lastRow + 1, frame.row);
            continue;
        }
        // The playhead went back: the loop came round (its last rows were played too, and its first
        // ones since), or a seek. Either way the take ends and the next begins.
        const auto inLoop = [&](long row) { return row >= frame.loopFirst && row <= frame.loopLast; };
        // A frame may show the row the loop's end mark starts, just before the music goes round.
        const bool cameRound = frame.looping && lastRow >= frame.loopFirst && inLoop(frame.row);
        if (cameRound)
            fill(a, lastRow + 1, frame.loopLast);
        endTake(a, frame, ended);
        a.recording = true;
        fill(a, cameRound ? frame.loopFirst : frame.row, frame.row);
    }
    last = frame;
    seenFrame = true;
    return ended;
}

TakeRecorder::Arm* TakeRecorder::find(const std::string& track) {
    for (Arm& a : arms) {
        if (a.track == track)
            return &a;
    }
    return nullptr;
}

const TakeRecorder::Arm* TakeRecorder::find(const std::string& track) const {
    return const_cast<TakeRecorder*>(this)->find(track);
}

void TakeRecorder::fill(Arm& arm, long from, long to) const {
    const double step = std::fabs(static_cast<double>(arm.perRow));
    for (long row = std::max(from, 0L); row <= to; row++) {
        float value = arm.value;
        if (step > 0.0) {
            const double exact = arm.value - static_cast<double>(to - row) * arm.perRow;
            value = static_cast<float>(std::round(exact / step) * step);
        }
        arm.take.push_back(TakeSample{static_cast<int>(row), value});
    }
}

void TakeRecorder::endTake(Arm& arm, const Frame& frame, std::vector<Take>& ended) const {
    Take take{arm.track, {}};
    for (const TakeSample& s : arm.take) {
        if (!frame.looping || (s.row >= frame.loopFirst && s.row <= frame.loopLast))
            take.samples.push_back(s);
    }
    if (!take.samples.empty())
        ended.push_back(std::move(take));
    arm.take.clear();
    arm.recording = false;
}

namespace {

// Bit for bit, so that a value retyped from 0 to -0 counts as a change.
bool sameKey(const track_key& a, const track_key& b) {
    return a.row == b.row && a.type == b.type && std::memcmp(&a.value, &b.value, sizeof(float)) == 0;
}

// Keys whose row lies in [first, last], by row.
std::map<int, track_key> keysIn(const std::vector<track_key>& keys, int first, int last) {
    std::map<int, track_key> within;
    for (const track_key& k : keys) {
        if (k.row >= first && k.row <= last)
            within[k.row] = k;
    }
    return within;
}

int changedRows(const std::map<int, track_key>& before, const std::map<int, track_key>& after) {
    int changed = 0;
    for (const auto& [row, key] : before) {
        const auto now = after.find(row);
        changed += now == after.end() || !sameKey(now->second, key) ? 1 : 0;
    }
    for (const auto& [row, key] : after)
        changed += before.count(row) == 0 ? 1 : 0;
    return changed;
}

// One take into its track, inside the caller's gesture; the rows whose key it changed.
int writeTake(ScriptDocument& document, const TakeRecorder::Take& take) {
    if (take.samples.empty())
        return 0;
    int track = document.findTrack(take.track);
    if (track < 0) {
        if (!document.addTrack(take.track))
            return 0;
        track = document.findTrack(take.track);
    }
    const int first = take.samples.front().row, last = take.samples.back().row;
    const std::map<int, track_key> before = keysIn(document.tracks()[track].keys, first, last);
    const std::vector<track_key> keys =
        thinTake(take.samples, takeTolerance(document.tracks()[track].keys, take.samples));
    // The keys on the take's rows go, but those on a row the take keeps a key on are rewritten in
    // place, so that their lines keep their way of writing the position and their comments.
    std::vector<KeyRef> doomed;
    const std::vector<track_key>& now = document.tracks()[track].keys;
    for (size_t k = 0; k < now.size(); k++) {
        const bool kept =
            std::any_of(keys.begin(), keys.end(), [&](const track_key& t) { return t.row == now[k].row; });
        if (now[k].row >= first && now[k].row <= last && !kept)
            doomed.push_back(KeyRef{track, static_cast<int>(k)});
    }
    document.deleteKeys(doomed);
    document.pasteKeys(track, 0, keys);
    return changedRows(before, keysIn(document.tracks()[track].keys, first, last));
}

} // namespace

bool writeTakes(ScriptDocument& document, const std::vector<TakeRecorder::Take>& takes, RecordedStep& step) {
    const int revision = document.getRevision();
    std::vector<std::string> names;
    for (const TakeRecorder::Take& take : takes) {
        if (std::find(names.begin(), names.end(), take.track) == names.end())
            names.push_back(take.track);
    }
    // The undo history's name for the step.
    const std::string name =
        names.size() == 1 ? "record " + names.front() : "record " + std::to_string(names.size()) + " tracks";
    document.beginGesture(name);
    int changed = 0;
    for (const TakeRecorder::Take& take : takes)
        changed += writeTake(document, take);
    document.endGesture();
    if (document.getRevision() == revision || changed == 0)
        return false;
    step.name = name;
    step.keysChanged = changed;
    step.revision = document.getRevision();
    return true;
}
