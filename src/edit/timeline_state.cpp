/*
 * Answers the panel's questions from the live demo, transport and script document, which it holds
 * by reference and which must therefore outlive it. The chosen track is looked up by name on each
 * call, so no index is left behind when tracks change.
 */
#include "timeline_state.h"

#include "demo.h"
#include "musical_grid.h"
#include "player.h"
#include "script_file.h"
#include "transport.h"

TimelineState::TimelineState(Demo& demo, Transport& transport, ScriptFile& file)
    : demo(demo), transport(transport), file(file), document(file.document()) {}

int TimelineState::playRow() const {
    return static_cast<int>(transport.getRow()); // every seek lands on its row's start: no nudge
}

TimelineLanes TimelineState::lanes() const {
    return buildLanes(demo.getRequestedTracks(), document);
}

int TimelineState::currentTrack() const {
    return document.findTrack(chosen);
}

double TimelineState::valueAt(const TimelineLane& lane, double row) const {
    if (lane.played != nullptr)
        return sync_get_val(lane.played, row);
    if (lane.track < 0)
        return 0.0;
    // A track the demo does not read is evaluated from the script's keys, by the same library.
    const std::vector<track_key>& keys = document.tracks()[lane.track].keys;
    // Borrows the document's keys for this one call without copying them; the const_cast only
    // meets the struct's field type, as sync_get_val just reads.
    sync_track t{nullptr, const_cast<track_key*>(keys.data()), static_cast<int>(keys.size())};
    return sync_get_val(&t, row);
}

double TimelineState::endRow() const {
    const Player& player = demo.getPlayer();
    if (player.getSampleRate() <= 0)
        return 0.0;
    return static_cast<double>(player.getSampleCount()) / player.getSampleRate() * MusicalGrid::ROW_RATE;
}

bool TimelineState::takeEnter() {
    const bool was = enterClaimed;
    // Reading clears the claim, so one Enter is not reported twice.
    enterClaimed = false;
    return was;
}
