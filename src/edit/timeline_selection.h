// The timeline's choosing and finding without any drawing: keys inside a rubber band, the
// selection held by the keys' identities, the next or previous key of a track, the view that
// fits a set of keys, the limits of zoom and scroll, the track-name filter and the tracks muted or
// soloed in the window. GL-free, so that it is tested on its own. One thread at a time.
#pragma once

#include "script_document.h"
#include "timeline_lanes.h"

#include <set>
#include <string>
#include <vector>

// The keys the user chose, held by their identity in the document (ScriptDocument::keyId), not by
// their place: a move, a scale, an undo or redo, a track added or removed, or the script taken from
// disk leaves it naming the keys that were chosen, wherever they now stand, and never another key.
// What it holds is what the timeline draws as selected and what every gesture acts on. A key that
// is gone (deleted, or undone away) is kept in it, and is chosen again if an undo or redo brings it
// back.
class KeySelection {
  public:
    std::vector<KeyRef> refs(const ScriptDocument& document) const; // the chosen keys there now, sorted
    bool contains(const ScriptDocument& document, KeyRef key) const;
    bool any(const ScriptDocument& document) const; // whether one of them is there now
    void set(const ScriptDocument& document, const std::vector<KeyRef>& keys);
    void add(const ScriptDocument& document, const std::vector<KeyRef>& keys);
    void remove(const ScriptDocument& document, KeyRef key);
    void clear() { ids.clear(); }

  private:
    std::vector<int> ids; // sorted
};

// The keys of the given document tracks whose rows lie between rowA and rowB (either order, both
// included), sorted.
std::vector<KeyRef> keysInRows(const ScriptDocument& document, const std::vector<int>& tracks, double rowA,
                               double rowB);
// The keys of one track inside a box of the curve view: rows and values between the two corners.
std::vector<KeyRef> keysInBox(const ScriptDocument& document, int track, double rowA, double rowB,
                              double valueA, double valueB);

// The row of the track's first key after `row` (direction > 0) or last key before it; false when
// there is none.
bool neighbourKeyRow(const ScriptDocument& document, int track, int row, int direction, int& found);

// The mean of the selected keys' values, 0 for none: the pivot a value scale turns around.
double meanValue(const ScriptDocument& document, const std::vector<KeyRef>& keys);

// What the lanes show: the row at their left edge and the pixels one row takes.
struct TimelineView {
    double firstRow = 0.0;
    double pixelsPerRow = 2.0;
};

constexpr double MAX_PIXELS_PER_ROW = 64.0;
// Pixels the view may show before row 0, so that a key on row 0 is not cut in half by the edge.
constexpr double LEFT_MARGIN = 16.0;

// The view held inside the music: nothing before row 0 but LEFT_MARGIN pixels, nothing more than a
// bar past endRow (the music's length in rows; 0 when unknown, which leaves the right side open),
// and the zoom between the whole of that span and MAX_PIXELS_PER_ROW.
TimelineView limitView(TimelineView view, double width, double endRow);

// The view that shows rows firstRow to lastRow with a little room on either side, within the limits;
// any two rows a script holds, worked in 64 bits (their span does not fit an int).
TimelineView fitView(int firstRow, int lastRow, double width, double endRow);
// The rows the selected keys span, or every key of the document when none is selected; false when
// there are no keys at all.
bool keySpan(const ScriptDocument& document, const std::vector<KeyRef>& selection, int& firstRow,
             int& lastRow);

// The lanes whose names hold every word of the filter, ignoring case ("fl po" finds post:flash).
// An empty filter keeps every lane. Lane indices, in order.
std::vector<int> filterLanes(const TimelineLanes& lanes, const std::string& filter);

// The tracks a solo never silences, because they choose what is shown: "scene", which picks the
// scene, and every track whose header's comment begins with "structural".
std::set<std::string> structuralTracks(const ScriptDocument& document);

// Tracks silenced in the window only: a muted track, or any track but the soloed ones and the kept
// ones while one is soloed, plays as a track without keys. Never saved.
struct TrackMutes {
    std::set<std::string> muted, soloed;
    std::set<std::string> kept; // never silenced by a solo (structuralTracks); a mute still silences them
    bool silenced(const std::string& name) const;
    bool empty() const { return muted.empty() && soloed.empty(); }
    // A name in the set goes, one not in it comes; for a group, all of its tracks follow its first.
    static void toggle(std::set<std::string>& set, const std::vector<std::string>& names);
};
