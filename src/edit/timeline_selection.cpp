/*
 * Resolves boxes, rows and filters into ordered lists of KeyRefs or lane indices, and computes the
 * zoom and scroll of the lanes. A KeyRef is a place in the document, so KeySelection stores ids
 * instead and asks the document for the places on each call. The row searches count on a track's
 * keys standing in row order. fitView hands its result to limitView, so a fitted view keeps within
 * the same bounds.
 */
#include "timeline_selection.h"

#include "musical_grid.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <sstream>

std::vector<KeyRef> keysInRows(const ScriptDocument& document, const std::vector<int>& tracks, double rowA,
                               double rowB) {
    const double low = std::min(rowA, rowB), high = std::max(rowA, rowB);
    std::vector<KeyRef> found;
    for (int track : tracks) {
        if (track < 0 || track >= static_cast<int>(document.tracks().size()))
            continue;
        const std::vector<track_key>& keys = document.tracks()[track].keys;
        for (size_t k = 0; k < keys.size(); k++) {
            if (keys[k].row >= low && keys[k].row <= high)
                found.push_back(KeyRef{track, static_cast<int>(k)});
        }
    }
    // A track listed twice in tracks yields its keys twice; sorting brings the copies together so
    // that unique can drop them.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<KeyRef> keysInBox(const ScriptDocument& document, int track, double rowA, double rowB,
                              double valueA, double valueB) {
    const double low = std::min(valueA, valueB), high = std::max(valueA, valueB);
    std::vector<KeyRef> found;
    // Filtering the sorted result of keysInRows keeps its order, and a track out of range already
    // gives an empty list there.
    for (const KeyRef& r : keysInRows(document, {track}, rowA, rowB)) {
        const float v = document.tracks()[r.track].keys[r.key].value;
        if (v >= low && v <= high)
            found.push_back(r);
    }
    return found;
}

std::vector<KeyRef> KeySelection::refs(const ScriptDocument& document) const {
    std::vector<KeyRef> out;
    for (int id : ids) {
        const KeyRef ref = document.findKey(id);
        if (ref.track >= 0)
            out.push_back(ref);
    }
    // ids run in order of identity, which need not be the order of track and key, so the places
    // are sorted again.
    std::sort(out.begin(), out.end());
    return out;
}

bool KeySelection::contains(const ScriptDocument& document, KeyRef key) const {
    const int id = document.keyId(key);
    // The binary search relies on add and remove leaving ids sorted.
    return id >= 0 && std::binary_search(ids.begin(), ids.end(), id);
}

bool KeySelection::any(const ScriptDocument& document) const {
    return std::any_of(ids.begin(), ids.end(), [&](int id) { return document.findKey(id).track >= 0; });
}

void KeySelection::set(const ScriptDocument& document, const std::vector<KeyRef>& keys) {
    // Ids of keys now gone are dropped here too, so an undo cannot bring those back into the
    // selection.
    ids.clear();
    add(document, keys);
}

void KeySelection::add(const ScriptDocument& document, const std::vector<KeyRef>& keys) {
    for (const KeyRef& r : keys) {
        const int id = document.keyId(r);
        if (id >= 0)
            ids.push_back(id);
    }
    // Restores the order that contains searches by, and drops the second id when a key already
    // chosen is added again, which refs would otherwise return twice.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

void KeySelection::remove(const ScriptDocument& document, KeyRef key) {
    const int id = document.keyId(key);
    // Erasing keeps the rest in order. A negative id matches nothing, since add admits none.
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

bool neighbourKeyRow(const ScriptDocument& document, int track, int row, int direction, int& found) {
    if (track < 0 || track >= static_cast<int>(document.tracks().size()) || direction == 0)
        return false;
    const std::vector<track_key>& keys = document.tracks()[track].keys;
    if (direction > 0) {
        // upper_bound passes over a key on row itself, while lower_bound below stops at it, so
        // prev lands before it. With keys on rows 0, 8 and 16 and row 8, forward finds 16 and
        // backward 0. When there is none, found is left as it was.
        const auto it = std::upper_bound(keys.begin(), keys.end(), row,
                                         [](int r, const track_key& k) { return r < k.row; });
        if (it == keys.end())
            return false;
        found = it->row;
        return true;
    }
    const auto it =
        std::lower_bound(keys.begin(), keys.end(), row, [](const track_key& k, int r) { return k.row < r; });
    if (it == keys.begin())
        return false;
    found = std::prev(it)->row;
    return true;
}

double meanValue(const ScriptDocument& document, const std::vector<KeyRef>& keys) {
    double sum = 0.0;
    int n = 0;
    for (const KeyRef& r : keys) {
        // References that point at no key are left out of both sum and n, so they do not pull the
        // mean towards 0.
        if (r.track < 0 || r.track >= static_cast<int>(document.tracks().size()) || r.key < 0 ||
            r.key >= static_cast<int>(document.tracks()[r.track].keys.size()))
            continue;
        sum += document.tracks()[r.track].keys[r.key].value;
        n++;
    }
    return n > 0 ? sum / n : 0.0;
}

// With a width of 816 and a span of 400 rows the least zoom is 800 / 400 = 2 pixels a row, and
// firstRow can then only be -8: 400 - 816 / 2 on the right, -16 / 2 on the left. At 4 pixels a row
// it may run from -4 to 196.
TimelineView limitView(TimelineView view, double width, double endRow) {
    width = std::max(width, LEFT_MARGIN + 1.0);
    const double span = endRow > 0.0 ? endRow + MusicalGrid::ROWS_PER_BAR : 0.0;
    // Zoomed out no further than the music and its bar after, in at most to MAX_PIXELS_PER_ROW.
    const double fewest = span > 0.0 ? (width - LEFT_MARGIN) / span : 0.0;
    // Music so short that it fills the width at more than MAX_PIXELS_PER_ROW raises the upper
    // bound along with the lower one; std::clamp is undefined when the two cross.
    const double most = std::max(MAX_PIXELS_PER_ROW, fewest);
    // The negated comparison catches NaN as well, which is not greater than 0 either.
    if (!(view.pixelsPerRow > 0.0) || !std::isfinite(view.pixelsPerRow))
        view.pixelsPerRow = std::max(fewest, 1.0);
    view.pixelsPerRow = std::clamp(view.pixelsPerRow, std::max(fewest, 1e-6), most);
    if (!std::isfinite(view.firstRow))
        view.firstRow = 0.0;
    if (span > 0.0)
        view.firstRow = std::min(view.firstRow, span - width / view.pixelsPerRow);
    // The left limit is applied last, so it wins if rounding makes the two disagree.
    view.firstRow = std::max(view.firstRow, -LEFT_MARGIN / view.pixelsPerRow);
    return view;
}

TimelineView fitView(int firstRow, int lastRow, double width, double endRow) {
    if (lastRow < firstRow)
        std::swap(firstRow, lastRow);
    // A beat of room on either side, and a single key still shows a bar around it. In 64 bits: the
    // span of two rows a script holds, and their sum, do not fit an int.
    const double margin = MusicalGrid::ROWS_PER_BEAT;
    const long long span = static_cast<long long>(lastRow) - firstRow;
    const double rows = std::max<double>(static_cast<double>(span), MusicalGrid::ROWS_PER_BAR) + 2.0 * margin;
    TimelineView view;
    view.pixelsPerRow = std::max(width, 1.0) / rows;
    // The middle of the two rows less half the rows shown. limitView may still change the zoom or
    // shift this start.
    view.firstRow = static_cast<double>(static_cast<long long>(firstRow) + lastRow) * 0.5 - rows * 0.5;
    return limitView(view, width, endRow);
}

bool keySpan(const ScriptDocument& document, const std::vector<KeyRef>& selection, int& firstRow,
             int& lastRow) {
    bool any = false;
    // The first row taken sets both ends, so the caller's values are never read, and they stay
    // untouched when there are no keys.
    const auto take = [&](int row) {
        firstRow = any ? std::min(firstRow, row) : row;
        lastRow = any ? std::max(lastRow, row) : row;
        any = true;
    };
    const std::vector<ScriptTrack>& tracks = document.tracks();
    for (const KeyRef& r : selection) {
        if (r.track >= 0 && r.track < static_cast<int>(tracks.size()) && r.key >= 0 &&
            r.key < static_cast<int>(tracks[r.track].keys.size()))
            take(tracks[r.track].keys[r.key].row);
    }
    // A selection whose references all miss counts as none and falls through to the whole
    // document.
    if (any)
        return true;
    for (const ScriptTrack& t : tracks) {
        if (!t.keys.empty()) {
            // With keys in row order, the first and last give the track's whole span.
            take(t.keys.front().row);
            take(t.keys.back().row);
        }
    }
    return any;
}

namespace {

std::string lower(std::string text) {
    // tolower is undefined for negative values other than EOF, which a char can hold where it is
    // signed, hence the cast to unsigned char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::vector<int> filterLanes(const TimelineLanes& lanes, const std::string& filter) {
    std::vector<std::string> words;
    std::istringstream in(lower(filter));
    for (std::string w; in >> w;)
        words.push_back(w);
    std::vector<int> kept;
    for (size_t i = 0; i < lanes.lanes.size(); i++) {
        const std::string name = lower(lanes.lanes[i].name);
        // Stays true when the filter holds no words, so a filter of spaces keeps every lane too.
        // The words may match in any order.
        bool all = true;
        for (const std::string& w : words)
            all = all && name.find(w) != std::string::npos;
        if (all)
            kept.push_back(static_cast<int>(i));
    }
    return kept;
}

std::set<std::string> structuralTracks(const ScriptDocument& document) {
    std::set<std::string> kept{"scene"};
    for (size_t t = 0; t < document.tracks().size(); t++) {
        if (document.structural(static_cast<int>(t)))
            kept.insert(document.tracks()[t].name);
    }
    return kept;
}

bool TrackMutes::silenced(const std::string& name) const {
    // With a soloed and scene kept, b is silent and scene plays; muting a silences it despite its
    // solo.
    return muted.count(name) > 0 || (!soloed.empty() && soloed.count(name) == 0 && kept.count(name) == 0);
}

void TrackMutes::toggle(std::set<std::string>& set, const std::vector<std::string>& names) {
    if (names.empty())
        return;
    // Decided once, before the set changes. With only a in the set, toggling b, a adds b and keeps
    // a, while toggling a, b leaves neither.
    const bool on = set.count(names.front()) == 0;
    for (const std::string& n : names) {
        if (on)
            set.insert(n);
        else
            set.erase(n);
    }
}
