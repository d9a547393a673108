// ScriptDocument's key edits: moving, inserting, deleting, retyping, pasting and scaling keys, each
// rewriting only the key lines it changes.
#include "script_document.h"

#include "script_words.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using namespace script_words;

// Column of the interpolation word in the key line nearest to `key` that has one, or -1.
long ScriptDocument::interpColumn(int track, int key) const {
    // Looks outward from the key, trying the one below before the one above at equal distance:
    // from key 2 the order is 2, 3, 1, 4, 0. The line numbers in layout must match lines, so no
    // line may have been added or removed since the last reparse.
    const std::vector<int>& keyLines = layout[track].keys;
    const int n = static_cast<int>(keyLines.size());
    for (int d = 0; d < n; d++) {
        for (int k : {key - d, key + d + 1}) {
            if (k < 0 || k >= n)
                continue;
            bool cr = false;
            const std::vector<Field> f = keyFields(withoutCr(lines[keyLines[k] - 1], cr));
            if (f.size() >= 3)
                return static_cast<long>(f[2].start);
        }
    }
    return -1;
}

// The new key is compared with the parsed one and only the words that differ are rewritten. True
// means the line could be handled, not that it changed; edit finds that out by comparing the
// lines. Like interpColumn it needs a layout that still fits the lines.
bool ScriptDocument::setKeyLine(KeyRef ref, const track_key& key) {
    const ScriptTrack& t = parsed[ref.track];
    const track_key& old = t.keys[ref.key];
    std::string& raw = lines[layout[ref.track].keys[ref.key] - 1];
    bool cr = false;
    std::string line = withoutCr(raw, cr);
    const std::vector<Field> f = keyFields(line);
    if (f.size() < 2)
        return false;
    // Right to left, so the earlier words' places stay valid.
    if (key.type != old.type) {
        // An interpolation word already there is replaced. A line without one follows the track's
        // default, so it gets a word only for a type that differs from that default.
        if (f.size() >= 3)
            line = replaceField(line, f[2], interpolationName(key.type));
        else if (key.type != layout[ref.track].type)
            line = insertAfter(line, f[1].end, interpolationName(key.type), interpColumn(ref.track, ref.key));
    }
    // An unchanged value keeps the spelling the user gave it, even when the key's row moves.
    if (!sameBits(key.value, old.value))
        line = replaceField(line, f[1], valueText(key.value));
    if (key.row != old.row) {
        // The old position word tells which style the new one is written in, so it is read before
        // being replaced.
        line = replaceField(line, f[0], positionText(key.row, musicalField(line, f[0])));
    }
    raw = line + (cr ? "\r" : "");
    return true;
}

// The row must be free, which both callers check with keyAt. Afterwards parsed and layout no
// longer fit the lines until a reparse.
void ScriptDocument::insertKeyLine(int track, const track_key& key) {
    const ScriptTrack& t = parsed[track];
    const int at = static_cast<int>(std::lower_bound(t.keys.begin(), t.keys.end(), key.row,
                                                     [](const track_key& k, int r) { return k.row < r; }) -
                                    t.keys.begin());
    const int n = static_cast<int>(t.keys.size());
    // The new line takes the layout of its neighbour: indent and the value's column.
    std::string indent;
    long valueColumn = 8;
    // The key before the new one serves as the model, or the first key when the new one goes ahead
    // of them all. With no keys there is no indent and the value column stays 8.
    const int neighbour = at > 0 ? at - 1 : (n > 0 ? 0 : -1);
    if (neighbour >= 0) {
        bool cr = false;
        const std::string near = withoutCr(lines[layout[track].keys[neighbour] - 1], cr);
        const std::vector<Field> f = keyFields(near);
        if (f.size() >= 2) {
            indent = near.substr(0, f[0].start);
            valueColumn = static_cast<long>(f[1].start);
        }
    }
    std::string line = indent + positionText(key.row, true);
    line += std::string(static_cast<size_t>(std::max<long>(1, valueColumn - static_cast<long>(line.size()))),
                        ' ');
    line += valueText(key.value);
    if (key.type != layout[track].type)
        line = insertAfter(line, line.size(), interpolationName(key.type),
                           n > 0 ? interpColumn(track, neighbour) : -1);
    // After the key before it; before the first key (under any comment that leads it); or under the header.
    const std::vector<int>& keyLines = layout[track].keys;
    const int index = at > 0 ? keyLines[at - 1] : (n > 0 ? keyLines[0] - 1 : t.line);
    insertLines(static_cast<size_t>(index), {line + newline()});
}

bool ScriptDocument::moveKeys(const std::vector<KeyRef>& keys, int rowDelta, float valueDelta,
                              double valueStep) {
    return edit("move", [&] {
        std::set<KeyRef> chosen;
        for (const KeyRef& r : keys) {
            if (validRef(r))
                chosen.insert(r);
        }
        // The whole selection moves by one offset, as far as its tightest key allows.
        long delta = rowDelta;
        // Keys on rows 8 and 12 are chosen, the next one on row 20 is not, and the move asks for
        // 30. Row 8 sets no limit, as its neighbour moves along; row 12 allows 20 - 12 - 1 = 7, so
        // both move by 7, to 15 and 19.
        for (const KeyRef& r : chosen) {
            const std::vector<track_key>& k = parsed[r.track].keys;
            if (delta > 0 && r.key + 1 < static_cast<int>(k.size()) && !chosen.count({r.track, r.key + 1}))
                delta = std::min<long>(delta, static_cast<long>(k[r.key + 1].row) - k[r.key].row - 1);
            if (delta < 0 && r.key > 0 && !chosen.count({r.track, r.key - 1}))
                delta = std::max<long>(delta, static_cast<long>(k[r.key - 1].row) - k[r.key].row + 1);
            // Keys on row 0 or later stop at row 0; one already on a negative row is not held back
            // by this.
            if (delta < 0 && k[r.key].row >= 0)
                delta = std::max<long>(delta, -static_cast<long>(k[r.key].row));
        }
        // A key that would leave the rows a script can hold refuses the whole move.
        for (const KeyRef& r : chosen) {
            // Added as long long, so a large offset cannot overflow int before it is tested.
            if (!fitsRow(static_cast<long long>(parsed[r.track].keys[r.key].row) + delta))
                return false;
        }
        bool any = false;
        for (const KeyRef& r : chosen) {
            track_key k = parsed[r.track].keys[r.key];
            k.row = static_cast<int>(k.row + delta);
            // A move in rows alone skips the rounding, so values that are not multiples of
            // valueStep stay as they are.
            if (valueDelta != 0.0f) {
                const double moved = static_cast<double>(k.value) + valueDelta;
                k.value =
                    static_cast<float>(valueStep > 0.0 ? std::round(moved / valueStep) * valueStep : moved);
            }
            // setKeyLine stands first in the || so that it runs for each key; the other way round,
            // the first success would skip the rest.
            any = setKeyLine(r, k) || any;
        }
        return any;
    });
}

bool ScriptDocument::moveKey(KeyRef ref, int row, float value) {
    return edit("move", [&] {
        if (!validRef(ref))
            return false;
        const std::vector<track_key>& k = parsed[ref.track].keys;
        track_key key = k[ref.key];
        long target = row;
        // Between neighbours on rows 4 and 10, a target of 12 becomes 9 and a target of 2 becomes
        // 5. A first key on row 0 or later stops at 0 instead.
        if (ref.key > 0)
            target = std::max<long>(target, static_cast<long>(k[ref.key - 1].row) + 1);
        else if (key.row >= 0)
            target = std::max<long>(target, 0);
        if (ref.key + 1 < static_cast<int>(k.size()))
            target = std::min<long>(target, static_cast<long>(k[ref.key + 1].row) - 1);
        key.row = static_cast<int>(target);
        key.value = value;
        return setKeyLine(ref, key);
    });
}

bool ScriptDocument::insertKey(int track, int row, float value, key_type type) {
    return edit("insert key", [&] {
        // A taken row is refused here because insertKeyLine would write a second key for it.
        if (track < 0 || track >= static_cast<int>(parsed.size()) || keyAt(track, row) >= 0)
            return false;
        insertKeyLine(track, track_key{row, value, type});
        return true;
    });
}

bool ScriptDocument::deleteKeys(const std::vector<KeyRef>& keys) {
    return edit("delete", [&] {
        // Highest line first, so an erased line does not shift those still to go. The set also
        // drops repeats, which would otherwise erase whatever line moved up into the place.
        std::set<int, std::greater<int>> doomed;
        for (const KeyRef& r : keys) {
            if (validRef(r))
                doomed.insert(layout[r.track].keys[r.key] - 1);
        }
        for (int line : doomed)
            eraseLine(static_cast<size_t>(line));
        return !doomed.empty();
    });
}

// Lines are rewritten in place and their number stays the same, so the layout holds for the whole
// loop and no reparse is needed between keys.
bool ScriptDocument::changeKeys(const char* name, const std::vector<KeyRef>& keys,
                                const std::function<void(track_key&)>& change) {
    return edit(name, [&] {
        bool any = false;
        for (const KeyRef& r : keys) {
            if (!validRef(r))
                continue;
            track_key k = parsed[r.track].keys[r.key];
            change(k);
            any = setKeyLine(r, k) || any;
        }
        return any;
    });
}

bool ScriptDocument::setInterpolation(const std::vector<KeyRef>& keys, key_type type) {
    return changeKeys("interpolation", keys, [type](track_key& k) { k.type = type; });
}

bool ScriptDocument::setValue(const std::vector<KeyRef>& keys, float value) {
    return changeKeys("value", keys, [value](track_key& k) { k.value = value; });
}

bool ScriptDocument::pasteKeys(int track, int row, const std::vector<track_key>& keys) {
    return edit("paste", [&] {
        if (track < 0 || track >= static_cast<int>(parsed.size()))
            return false;
        // Each key is placed against the result of those before it, so when two pasted keys share
        // a row the later one replaces the earlier. A refusal partway is harmless to the text, as
        // edit restores all of it.
        for (const track_key& k : keys) {
            // Past the rows a script can hold, the paste is refused whole.
            const long long at = static_cast<long long>(row) + k.row;
            if (!fitsRow(at))
                return false;
            const track_key key{static_cast<int>(at), k.value, k.type};
            const int existing = keyAt(track, key.row);
            if (existing >= 0)
                setKeyLine({track, existing}, key);
            else
                insertKeyLine(track, key);
            // Every insertion moves the lines below it.
            if (!reparse())
                return false;
        }
        // An empty paste reports that nothing was done.
        return !keys.empty();
    });
}

bool ScriptDocument::scaleKeys(const std::vector<KeyRef>& keys, double timeFactor, int pivotRow,
                               double valueFactor, double pivotValue, double valueStep) {
    // Written as a negated comparison so that a time factor that is not a number is refused too.
    if (!(timeFactor > 0.0) || !std::isfinite(timeFactor) || !std::isfinite(valueFactor))
        return false;
    return edit("scale", [&] {
        std::map<int, std::set<int>> chosen; // keys by track
        for (const KeyRef& r : keys) {
            if (validRef(r))
                chosen[r.track].insert(r.key);
        }
        // Collected over all tracks and erased only at the end, because erasing inside the loop
        // would shift the lines that layout gives for the remaining tracks.
        std::set<int, std::greater<int>> doomed; // lines of keys that lost their row
        for (const auto& entry : chosen) {
            const int track = entry.first;
            const std::vector<track_key>& k = parsed[track].keys;
            struct Placed {
                int key;
                bool scaled;
                double distance; // rows it travelled
            };
            // Which key holds each row in the result. The unselected keys enter first, and the
            // scaled ones then claim rows from them or from each other.
            std::map<long long, Placed> byRow;
            for (int i = 0; i < static_cast<int>(k.size()); i++) {
                if (!entry.second.count(i))
                    byRow[k[i].row] = Placed{i, false, 0.0};
            }
            std::map<int, track_key> moved; // the scaled keys that keep a row
            for (int i : entry.second) {
                // Around pivot 10 with factor 1.5, row 16 goes to 10 + 6 * 1.5 = 19. An exact half
                // rounds away from zero, so 1.5 becomes 2.
                const double exact = pivotRow + (static_cast<double>(k[i].row) - pivotRow) * timeFactor;
                // Tested before std::llround, whose result is unspecified when the number does not
                // fit. The negated form refuses a value that is not a number as well.
                if (!(std::fabs(exact) < 4e9))
                    return false;
                const long long row = std::llround(exact);
                if (!fitsRow(row))
                    return false; // a key past the rows a script holds refuses the whole scale
                const Placed here{i, true, std::fabs(static_cast<double>(row) - k[i].row)};
                const auto at = byRow.find(row);
                // Scaled keys come in row order, so <= lets the earlier one win a tie. Around
                // pivot 10 with factor 0.1, rows 7 and 12 both land on 10 after travelling 3 and 2
                // rows, so 12 fails this test and pushes out 7 below.
                if (at != byRow.end() && at->second.scaled && at->second.distance <= here.distance) {
                    doomed.insert(layout[track].keys[i] - 1);
                    continue;
                }
                if (at != byRow.end()) {
                    doomed.insert(layout[track].keys[at->second.key] - 1);
                    // Has an effect only if the loser was itself a scaled key; its rewritten form
                    // must not be put into a line that is to be erased.
                    moved.erase(at->second.key);
                }
                byRow[row] = here;
                track_key key = k[i];
                key.row = static_cast<int>(row);
                // A factor of 1 leaves the values untouched, without even rounding them to
                // valueStep.
                if (valueFactor != 1.0) {
                    const double scaled =
                        pivotValue + (static_cast<double>(key.value) - pivotValue) * valueFactor;
                    key.value = static_cast<float>(
                        valueStep > 0.0 ? std::round(scaled / valueStep) * valueStep : scaled);
                }
                moved[i] = key;
            }
            // The new words go into the keys' old lines first, so that the reordering below moves
            // finished lines. The line count is unchanged, so layout is still valid.
            for (const auto& m : moved)
                setKeyLine({track, m.first}, m.second);
            // The keys that stay, in their new row order, into the lines they held: comments and
            // blanks among them keep their places, and each key its identity.
            std::vector<int> slots, ids;
            std::vector<std::string> texts;
            for (const auto& placed : byRow) {
                const int line = layout[track].keys[placed.second.key] - 1;
                texts.push_back(lines[line]);
                ids.push_back(lineIds[line]);
                slots.push_back(line);
            }
            std::sort(slots.begin(), slots.end());
            for (size_t j = 0; j < slots.size(); j++) {
                lines[slots[j]] = texts[j];
                lineIds[slots[j]] = ids[j];
            }
        }
        // None of these lines was a slot above, since a key that lost its row is no longer in
        // byRow. They go from the bottom up, as in deleteKeys.
        for (int line : doomed)
            eraseLine(static_cast<size_t>(line));
        // True even when nothing was chosen or moved; edit compares the lines and reports false if
        // they are the same.
        return true;
    });
}
