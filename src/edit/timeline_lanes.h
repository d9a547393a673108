// The timeline's lanes without any drawing: which track each lane shows, in which group, and how
// copied keys map from lanes to lanes when pasted. GL-free, so that it is tested on its own. One
// thread at a time.
#pragma once

#include "script_document.h"

#include <string>
#include <vector>

struct sync_track;

struct TimelineLane {
    std::string name;
    int track = -1;                     // in the document, -1 when the script lacks it
    const sync_track* played = nullptr; // the demo's own track, null when it never asked
    int group = 0;                      // index into TimelineLanes::groups
};

struct TimelineLanes {
    std::vector<TimelineLane> lanes;
    std::vector<std::string> groups;
    int find(const std::string& name) const; // lane index, or -1
    int laneOfTrack(int track) const;        // lane index showing that document track, or -1
};

// The demo's tracks grouped by their "prefix:", groups in the order first asked for; then the
// script's tracks the demo never asks for, in a group of their own at the end.
TimelineLanes buildLanes(const std::vector<const sync_track*>& requested, const ScriptDocument& document);

// Copied keys of one lane: rows relative to the first copied key, lane relative to the first lane
// copied from.
struct TimelineClip {
    int lane = 0;
    std::vector<track_key> keys;
};

std::vector<TimelineClip> copyClips(const TimelineLanes& lanes, const ScriptDocument& document,
                                    const std::vector<KeyRef>& selection);

// The clips pasted from lane `base` on, starting at `row`, as one undo step: a lane whose track the
// script lacks gets it added; clips that would fall past the last lane are dropped. False when
// nothing changed.
bool pasteClips(ScriptDocument& document, const TimelineLanes& lanes, int base, int row,
                const std::vector<TimelineClip>& clips);
