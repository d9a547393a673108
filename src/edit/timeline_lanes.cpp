/*
 * Puts the demo's requested tracks and the script's remaining ones into one ordered list of lanes,
 * and carries copied keys from lanes to lanes. Copying turns track indices into offsets from the
 * first lane and row; pasting turns those offsets back into lanes and finds their tracks by name.
 * A lane holds its track's index in the document, so a list must be built again once tracks are
 * added or deleted.
 */
#include "timeline_lanes.h"

#include "device.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>

namespace {

// Only the first colon counts: "sky:sun.g" gives "sky", a name without a colon gives "".
std::string groupOfName(const std::string& name) {
    const size_t colon = name.find(':');
    return colon == std::string::npos ? "" : name.substr(0, colon);
}

} // namespace

int TimelineLanes::find(const std::string& name) const {
    for (size_t i = 0; i < lanes.size(); i++) {
        if (lanes[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

int TimelineLanes::laneOfTrack(int track) const {
    for (size_t i = 0; i < lanes.size(); i++) {
        if (lanes[i].track == track)
            return static_cast<int>(i);
    }
    return -1;
}

TimelineLanes buildLanes(const std::vector<const sync_track*>& requested, const ScriptDocument& document) {
    TimelineLanes out;
    std::map<std::string, std::vector<TimelineLane>> byGroup;
    std::set<std::string> asked;
    for (const sync_track* t : requested) {
        TimelineLane lane{t->name, document.findTrack(t->name), t, 0};
        const std::string group = groupOfName(lane.name);
        // The map sorts by name, so the order of first request is kept in out.groups: b:x, a:y,
        // b:z give groups b, a and lanes b:x, b:z, a:y.
        if (byGroup.find(group) == byGroup.end())
            out.groups.push_back(group);
        byGroup[group].push_back(lane);
        asked.insert(lane.name);
    }
    for (size_t g = 0; g < out.groups.size(); g++) {
        for (TimelineLane lane : byGroup[out.groups[g]]) {
            lane.group = static_cast<int>(g);
            out.lanes.push_back(lane);
        }
    }
    bool apart = false;
    for (size_t i = 0; i < document.tracks().size(); i++) {
        if (asked.count(document.tracks()[i].name))
            continue;
        // The extra group is made at the first leftover track, so it never stands empty.
        if (!apart) {
            out.groups.push_back("not asked for by the demo");
            apart = true;
        }
        out.lanes.push_back(TimelineLane{document.tracks()[i].name, static_cast<int>(i), nullptr,
                                         static_cast<int>(out.groups.size() - 1)});
    }
    return out;
}

std::vector<TimelineClip> copyClips(const TimelineLanes& lanes, const ScriptDocument& document,
                                    const std::vector<KeyRef>& selection) {
    std::vector<TimelineClip> clips;
    if (selection.empty())
        return clips;
    int firstRow = INT_MAX;
    for (const KeyRef& r : selection)
        firstRow = std::min(firstRow, document.tracks()[r.track].keys[r.key].row);
    std::map<int, TimelineClip> byLane;
    int firstLane = INT_MAX;
    for (const KeyRef& r : selection) {
        // A track without a lane counts as lane 0. Keys at row 16 in lane 2 and row 24 in lane 4
        // become clips 0 and 2 with rows 0 and 8.
        const int lane = std::max(0, lanes.laneOfTrack(r.track));
        track_key k = document.tracks()[r.track].keys[r.key];
        k.row -= firstRow;
        byLane[lane].keys.push_back(k);
        firstLane = std::min(firstLane, lane);
    }
    // The map yields lanes in ascending order, which lets pasteClips stop at the first clip past
    // the end.
    for (auto& entry : byLane) {
        entry.second.lane = entry.first - firstLane;
        clips.push_back(entry.second);
    }
    return clips;
}

bool pasteClips(ScriptDocument& document, const TimelineLanes& lanes, int base, int row,
                const std::vector<TimelineClip>& clips) {
    if (base < 0 || clips.empty())
        return false;
    document.beginGesture("paste");
    bool changed = false;
    for (const TimelineClip& clip : clips) {
        const int lane = base + clip.lane;
        if (lane >= static_cast<int>(lanes.lanes.size()))
            break;
        // By name: a track added for an earlier clip shifts the document's indices after it.
        const std::string& name = lanes.lanes[lane].name;
        // The call stands before the ||, as an earlier change would otherwise short-circuit it
        // away; the same holds for pasteKeys below.
        if (document.findTrack(name) < 0)
            changed = document.addTrack(name) || changed;
        const int track = document.findTrack(name);
        if (track >= 0)
            changed = document.pasteKeys(track, row, clip.keys) || changed;
    }
    document.endGesture();
    return changed;
}
