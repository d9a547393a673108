#include "script_document.h"

#include "split_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

namespace {

// Rows a script holds: signed 32-bit.
bool fitsRow(long long row) {
    return row >= INT32_MIN && row <= INT32_MAX;
}

struct Field {
    size_t start = 0;
    size_t end = 0;
};

// The words of a line up to its comment: a key's position, value and maybe an interpolation, or a
// header's "track"/"section" and what follows. A quoted name is one word, quotes and escapes
// included; the line has parsed, so every quote closes.
std::vector<Field> keyFields(const std::string& line) {
    std::vector<Field> fields;
    size_t i = 0;
    while (i < line.size() && line[i] != '#') {
        if (line[i] == ' ' || line[i] == '\t') {
            i++;
            continue;
        }
        Field f{i, i};
        if (line[i] == '"') {
            for (i++; i < line.size() && line[i] != '"'; i++) {
                if (line[i] == '\\')
                    i++;
            }
            i = std::min(i + 1, line.size());
        }
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#')
            i++;
        f.end = i;
        fields.push_back(f);
    }
    return fields;
}

bool blankLine(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

bool commentLine(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string::npos && line[first] == '#';
}

size_t blanksFrom(const std::string& line, size_t at) {
    size_t n = 0;
    while (at + n < line.size() && (line[at + n] == ' ' || line[at + n] == '\t'))
        n++;
    return n;
}

// Replaces a word, keeping whatever follows it (the next word, a comment) in its column when the
// blanks between allow, and never gluing the two together.
std::string replaceField(const std::string& line, const Field& f, const std::string& text) {
    const size_t gap = blanksFrom(line, f.end);
    const size_t rest = f.end + gap;
    if (rest >= line.size())
        return line.substr(0, f.start) + text + line.substr(f.end);
    const long grown = static_cast<long>(text.size()) - static_cast<long>(f.end - f.start);
    const long newGap =
        std::max<long>(std::min<long>(1, static_cast<long>(gap)), static_cast<long>(gap) - grown);
    // The blanks as written (tabs stay tabs), cut short or padded with spaces.
    std::string blanks = line.substr(f.end, std::min(gap, static_cast<size_t>(newGap)));
    blanks.resize(static_cast<size_t>(newGap), ' ');
    return line.substr(0, f.start) + text + blanks + line.substr(rest);
}

// Adds an interpolation word after the value, at `column` when there is room, keeping a comment
// behind it in its column when the blanks allow.
std::string insertAfter(const std::string& line, size_t valueEnd, const std::string& word, long column) {
    const size_t gap = blanksFrom(line, valueEnd);
    const size_t rest = valueEnd + gap;
    const long pad = std::max<long>(2, column - static_cast<long>(valueEnd));
    std::string out = line.substr(0, valueEnd) + std::string(static_cast<size_t>(pad), ' ') + word;
    if (rest >= line.size())
        return out;
    const long newGap = std::max<long>(1, static_cast<long>(rest) - static_cast<long>(out.size()));
    return out + std::string(static_cast<size_t>(newGap), ' ') + line.substr(rest);
}

std::string withoutCr(const std::string& line, bool& cr) {
    cr = !line.empty() && line.back() == '\r';
    return cr ? line.substr(0, line.size() - 1) : line;
}

// Whether a position word is written as BAR:BEAT[:ROW], so that a moved position keeps its style.
bool musicalField(const std::string& line, const Field& f) {
    return line.substr(f.start, f.end - f.start).find(':') != std::string::npos;
}

std::string positionText(int row, bool musical) {
    return musical && row >= 0 ? formatPosition(row) : std::to_string(row);
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A value as a person writes it: "10" and "0.125" rather than "1e+01", still reading back bit for bit.
std::string valueText(float value) {
    const std::string shortest = formatValue(value);
    if (shortest.find('e') == std::string::npos || std::fabs(value) < 1e-4f || std::fabs(value) >= 1e9f)
        return shortest;
    char buf[64];
    for (int decimals = 0; decimals <= 12; decimals++) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(value));
        const float back = std::strtof(buf, nullptr);
        if (sameBits(back, value))
            return buf;
    }
    return shortest;
}

} // namespace

bool ScriptDocument::load(const std::string& text, const std::string& name,
                          std::vector<std::string>& errors) {
    std::vector<ScriptTrack> tracks;
    std::vector<ScriptSection> sections;
    std::vector<ScriptTrackLines> places;
    if (!parseScript(text, name, tracks, errors, &sections, &places))
        return false;
    const std::vector<ScriptTrack> oldTracks = std::move(parsed);
    const std::vector<ScriptTrackLines> oldLayout = std::move(layout);
    const std::vector<int> oldIds = std::move(lineIds);
    setLines(splitOn(text, '\n'));
    fileName = name;
    parsed = std::move(tracks);
    marks = std::move(sections);
    layout = std::move(places);
    carryIdentities(oldTracks, oldLayout, oldIds);
    undoStack.clear();
    redoStack.clear();
    inGesture = false;
    revision = savedRevision = nextRevision++;
    return true;
}

std::string ScriptDocument::text() const {
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    return out;
}

int ScriptDocument::findTrack(const std::string& name) const {
    for (size_t i = 0; i < parsed.size(); i++) {
        if (parsed[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

int ScriptDocument::keyAt(int track, int row) const {
    if (track < 0 || track >= static_cast<int>(parsed.size()))
        return -1;
    const std::vector<track_key>& keys = parsed[track].keys;
    const auto it =
        std::lower_bound(keys.begin(), keys.end(), row, [](const track_key& k, int r) { return k.row < r; });
    return it != keys.end() && it->row == row ? static_cast<int>(it - keys.begin()) : -1;
}

bool ScriptDocument::structural(int track) const {
    if (track < 0 || track >= static_cast<int>(parsed.size()) || parsed[track].line < 1 ||
        parsed[track].line > static_cast<int>(lines.size()))
        return false;
    bool cr = false;
    const std::string line = withoutCr(lines[parsed[track].line - 1], cr);
    const std::vector<Field> f = keyFields(line);
    const size_t hash = line.find('#', f.empty() ? 0 : f.back().end);
    const size_t at = hash == std::string::npos ? hash : line.find_first_not_of(" \t#", hash);
    static const std::string WORD = "structural";
    if (at == std::string::npos || line.size() - at < WORD.size())
        return false;
    for (size_t i = 0; i < WORD.size(); i++) {
        if (std::tolower(static_cast<unsigned char>(line[at + i])) != WORD[i])
            return false;
    }
    // "structural:" and "structural," count; "structurally" does not.
    return at + WORD.size() == line.size() || !std::isalnum(static_cast<unsigned char>(line[at + WORD.size()]));
}

bool ScriptDocument::replaceText(const std::string& text, std::vector<std::string>& errors) {
    endGesture(); // a gesture's start would otherwise bring the replaced text back
    if (lines.empty()) {
        return load(text, fileName, errors);
    }
    std::vector<ScriptTrack> tracks;
    if (!parseScript(text, fileName, tracks, errors)) {
        return false;
    }
    const std::vector<ScriptTrack> oldTracks = parsed;
    const std::vector<ScriptTrackLines> oldLayout = layout;
    const std::vector<int> oldIds = lineIds;
    if (!edit([&] {
            setLines(splitOn(text, '\n'));
            return true;
        }))
        return false;
    carryIdentities(oldTracks, oldLayout, oldIds);
    return true;
}

void ScriptDocument::setLines(std::vector<std::string> texts) {
    lines = std::move(texts);
    lineIds.resize(lines.size());
    for (int& id : lineIds)
        id = nextLineId++;
}

void ScriptDocument::insertLines(size_t at, std::initializer_list<std::string> texts) {
    lines.insert(lines.begin() + static_cast<long>(at), texts);
    std::vector<int> ids;
    for (size_t i = 0; i < texts.size(); i++)
        ids.push_back(nextLineId++);
    lineIds.insert(lineIds.begin() + static_cast<long>(at), ids.begin(), ids.end());
}

void ScriptDocument::eraseLine(size_t at) {
    lines.erase(lines.begin() + static_cast<long>(at));
    lineIds.erase(lineIds.begin() + static_cast<long>(at));
}

void ScriptDocument::carryIdentities(const std::vector<ScriptTrack>& oldTracks,
                                     const std::vector<ScriptTrackLines>& oldLayout,
                                     const std::vector<int>& oldIds) {
    std::unordered_map<std::string, int> oldByName;
    for (size_t i = 0; i < oldTracks.size() && i < oldLayout.size(); i++)
        oldByName[oldTracks[i].name] = static_cast<int>(i);
    const auto idOf = [&](int line) { return line >= 1 && line <= static_cast<int>(oldIds.size()) ? oldIds[line - 1] : 0; };
    const auto give = [&](int line, int id) {
        if (id > 0 && line >= 1 && line <= static_cast<int>(lineIds.size()))
            lineIds[line - 1] = id;
    };
    for (size_t t = 0; t < parsed.size() && t < layout.size(); t++) {
        const auto found = oldByName.find(parsed[t].name);
        if (found == oldByName.end())
            continue;
        const ScriptTrack& old = oldTracks[found->second];
        give(parsed[t].line, idOf(old.line));
        // Both in row order: one walk pairs the keys that stand on the same rows.
        size_t j = 0;
        for (size_t k = 0; k < parsed[t].keys.size(); k++) {
            while (j < old.keys.size() && old.keys[j].row < parsed[t].keys[k].row)
                j++;
            if (j < old.keys.size() && old.keys[j].row == parsed[t].keys[k].row)
                give(layout[t].keys[k], idOf(oldLayout[found->second].keys[j]));
        }
    }
    indexKeys();
}

void ScriptDocument::indexKeys() {
    keyById.clear();
    for (size_t t = 0; t < parsed.size() && t < layout.size(); t++) {
        for (size_t k = 0; k < layout[t].keys.size(); k++) {
            const int line = layout[t].keys[k];
            if (line >= 1 && line <= static_cast<int>(lineIds.size()))
                keyById[lineIds[line - 1]] = KeyRef{static_cast<int>(t), static_cast<int>(k)};
        }
    }
}

int ScriptDocument::keyId(KeyRef key) const {
    if (!validRef(key))
        return -1;
    const int line = layout[key.track].keys[key.key];
    return line >= 1 && line <= static_cast<int>(lineIds.size()) ? lineIds[line - 1] : -1;
}

KeyRef ScriptDocument::findKey(int id) const {
    const auto found = keyById.find(id);
    return found == keyById.end() ? KeyRef{-1, -1} : found->second;
}

bool ScriptDocument::reparse() {
    std::vector<std::string> errors;
    const bool ok = parseScript(text(), fileName, parsed, errors, &marks, &layout);
    indexKeys();
    return ok;
}

std::string ScriptDocument::newline() const {
    return !lines.empty() && !lines[0].empty() && lines[0].back() == '\r' ? "\r" : "";
}

bool ScriptDocument::edit(const std::function<bool()>& change) {
    Snapshot before{lines, lineIds, revision};
    if (!change() || lines == before.lines || !reparse()) {
        // Nothing changed, or the change would not read back (a row out of range, a name too long).
        lines = std::move(before.lines);
        lineIds = std::move(before.ids);
        reparse();
        return false;
    }
    if (!inGesture)
        pushUndo(std::move(before));
    revision = nextRevision++;
    return true;
}

bool ScriptDocument::validRef(KeyRef ref) const {
    return ref.track >= 0 && ref.track < static_cast<int>(parsed.size()) && ref.key >= 0 &&
           ref.key < static_cast<int>(parsed[ref.track].keys.size());
}

// Column of the interpolation word in the key line nearest to `key` that has one, or -1.
long ScriptDocument::interpColumn(int track, int key) const {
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
        if (f.size() >= 3)
            line = replaceField(line, f[2], interpolationName(key.type));
        else if (key.type != layout[ref.track].type)
            line = insertAfter(line, f[1].end, interpolationName(key.type), interpColumn(ref.track, ref.key));
    }
    if (!sameBits(key.value, old.value))
        line = replaceField(line, f[1], valueText(key.value));
    if (key.row != old.row) {
        line = replaceField(line, f[0], positionText(key.row, musicalField(line, f[0])));
    }
    raw = line + (cr ? "\r" : "");
    return true;
}

void ScriptDocument::insertKeyLine(int track, const track_key& key) {
    const ScriptTrack& t = parsed[track];
    const int at = static_cast<int>(std::lower_bound(t.keys.begin(), t.keys.end(), key.row,
                                                     [](const track_key& k, int r) { return k.row < r; }) -
                                    t.keys.begin());
    const int n = static_cast<int>(t.keys.size());
    // The new line takes the layout of its neighbour: indent and the value's column.
    std::string indent;
    long valueColumn = 8;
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
    return edit([&] {
        std::set<KeyRef> chosen;
        for (const KeyRef& r : keys) {
            if (validRef(r))
                chosen.insert(r);
        }
        // The whole selection moves by one offset, as far as its tightest key allows.
        long delta = rowDelta;
        for (const KeyRef& r : chosen) {
            const std::vector<track_key>& k = parsed[r.track].keys;
            if (delta > 0 && r.key + 1 < static_cast<int>(k.size()) && !chosen.count({r.track, r.key + 1}))
                delta = std::min<long>(delta, static_cast<long>(k[r.key + 1].row) - k[r.key].row - 1);
            if (delta < 0 && r.key > 0 && !chosen.count({r.track, r.key - 1}))
                delta = std::max<long>(delta, static_cast<long>(k[r.key - 1].row) - k[r.key].row + 1);
            if (delta < 0 && k[r.key].row >= 0)
                delta = std::max<long>(delta, -static_cast<long>(k[r.key].row));
        }
        // A key that would leave the rows a script can hold refuses the whole move.
        for (const KeyRef& r : chosen) {
            if (!fitsRow(static_cast<long long>(parsed[r.track].keys[r.key].row) + delta))
                return false;
        }
        bool any = false;
        for (const KeyRef& r : chosen) {
            track_key k = parsed[r.track].keys[r.key];
            k.row = static_cast<int>(k.row + delta);
            if (valueDelta != 0.0f) {
                const double moved = static_cast<double>(k.value) + valueDelta;
                k.value =
                    static_cast<float>(valueStep > 0.0 ? std::round(moved / valueStep) * valueStep : moved);
            }
            any = setKeyLine(r, k) || any;
        }
        return any;
    });
}

bool ScriptDocument::moveKey(KeyRef ref, int row, float value) {
    return edit([&] {
        if (!validRef(ref))
            return false;
        const std::vector<track_key>& k = parsed[ref.track].keys;
        track_key key = k[ref.key];
        long target = row;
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
    return edit([&] {
        if (track < 0 || track >= static_cast<int>(parsed.size()) || keyAt(track, row) >= 0)
            return false;
        insertKeyLine(track, track_key{row, value, type});
        return true;
    });
}

bool ScriptDocument::deleteKeys(const std::vector<KeyRef>& keys) {
    return edit([&] {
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

bool ScriptDocument::changeKeys(const std::vector<KeyRef>& keys,
                                const std::function<void(track_key&)>& change) {
    return edit([&] {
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
    return changeKeys(keys, [type](track_key& k) { k.type = type; });
}

bool ScriptDocument::setValue(const std::vector<KeyRef>& keys, float value) {
    return changeKeys(keys, [value](track_key& k) { k.value = value; });
}

bool ScriptDocument::pasteKeys(int track, int row, const std::vector<track_key>& keys) {
    return edit([&] {
        if (track < 0 || track >= static_cast<int>(parsed.size()))
            return false;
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
        return !keys.empty();
    });
}

bool ScriptDocument::addTrack(const std::string& name) {
    return edit([&] {
        if (findTrack(name) >= 0)
            return false;
        const size_t colon = name.find(':');
        int after = -1; // index of the line the new track goes under
        if (colon != std::string::npos) {
            const std::string prefix = name.substr(0, colon + 1);
            for (size_t i = 0; i < parsed.size(); i++) {
                if (parsed[i].name.compare(0, prefix.size(), prefix) == 0)
                    after = std::max(after, layout[i].keys.empty() ? parsed[i].line : layout[i].keys.back());
            }
        }
        if (lines.empty())
            insertLines(0, {""});
        const std::string nl = newline();
        const std::string header = "track " + quoteTrackName(name) + nl;
        if (after >= 0) {
            insertLines(static_cast<size_t>(after), {nl, header});
        } else if (!lines.empty() && lines.back().empty()) {
            // The text ends with a newline: the new track goes before that last, empty piece.
            insertLines(lines.size() - 1, {nl, header});
        } else {
            lines.back() += nl;
            insertLines(lines.size(), {nl, header, ""});
        }
        return true;
    });
}

bool ScriptDocument::scaleKeys(const std::vector<KeyRef>& keys, double timeFactor, int pivotRow,
                               double valueFactor, double pivotValue, double valueStep) {
    if (!(timeFactor > 0.0) || !std::isfinite(timeFactor) || !std::isfinite(valueFactor))
        return false;
    return edit([&] {
        std::map<int, std::set<int>> chosen; // keys by track
        for (const KeyRef& r : keys) {
            if (validRef(r))
                chosen[r.track].insert(r.key);
        }
        std::set<int, std::greater<int>> doomed; // lines of keys that lost their row
        for (const auto& entry : chosen) {
            const int track = entry.first;
            const std::vector<track_key>& k = parsed[track].keys;
            struct Placed {
                int key;
                bool scaled;
                double distance; // rows it travelled
            };
            std::map<long long, Placed> byRow;
            for (int i = 0; i < static_cast<int>(k.size()); i++) {
                if (!entry.second.count(i))
                    byRow[k[i].row] = Placed{i, false, 0.0};
            }
            std::map<int, track_key> moved; // the scaled keys that keep a row
            for (int i : entry.second) {
                const double exact = pivotRow + (static_cast<double>(k[i].row) - pivotRow) * timeFactor;
                if (!(std::fabs(exact) < 4e9))
                    return false;
                const long long row = std::llround(exact);
                if (!fitsRow(row))
                    return false; // a key past the rows a script holds refuses the whole scale
                const Placed here{i, true, std::fabs(static_cast<double>(row) - k[i].row)};
                const auto at = byRow.find(row);
                if (at != byRow.end() && at->second.scaled && at->second.distance <= here.distance) {
                    doomed.insert(layout[track].keys[i] - 1);
                    continue;
                }
                if (at != byRow.end()) {
                    doomed.insert(layout[track].keys[at->second.key] - 1);
                    moved.erase(at->second.key);
                }
                byRow[row] = here;
                track_key key = k[i];
                key.row = static_cast<int>(row);
                if (valueFactor != 1.0) {
                    const double scaled =
                        pivotValue + (static_cast<double>(key.value) - pivotValue) * valueFactor;
                    key.value = static_cast<float>(
                        valueStep > 0.0 ? std::round(scaled / valueStep) * valueStep : scaled);
                }
                moved[i] = key;
            }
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
        for (int line : doomed)
            eraseLine(static_cast<size_t>(line));
        return true;
    });
}

bool ScriptDocument::rewriteField(int lineNumber, size_t field, const std::string& text) {
    std::string& raw = lines[lineNumber - 1];
    bool cr = false;
    const std::string line = withoutCr(raw, cr);
    const std::vector<Field> f = keyFields(line);
    if (f.size() <= field)
        return false;
    raw = replaceField(line, f[field], text) + (cr ? "\r" : "");
    return true;
}

bool ScriptDocument::renameTrack(int track, const std::string& name) {
    return edit([&] {
        if (track < 0 || track >= static_cast<int>(parsed.size()) || name.empty() || findTrack(name) >= 0)
            return false;
        return rewriteField(parsed[track].line, 1, quoteTrackName(name));
    });
}

int ScriptDocument::lineCount() const {
    return !lines.empty() && lines.back().empty() ? static_cast<int>(lines.size()) - 1
                                                  : static_cast<int>(lines.size());
}

bool ScriptDocument::deleteTrack(int track) {
    return edit([&] {
        if (track < 0 || track >= static_cast<int>(parsed.size()))
            return false;
        const int count = lineCount();
        const auto firstWord = [&](int i) {
            bool cr = false;
            const std::string line = withoutCr(lines[i], cr);
            const std::vector<Field> f = keyFields(line);
            return f.empty() ? std::string() : line.substr(f[0].start, f[0].end - f[0].start);
        };
        const int header = parsed[track].line - 1;
        int first = header;
        while (first > 0 && commentLine(lines[first - 1]))
            first--;
        // Up to the next track, less the comment lines that lead its header.
        int end = header + 1;
        while (end < count && firstWord(end) != "track")
            end++;
        if (end < count) {
            while (end > header + 1 && commentLine(lines[end - 1]))
                end--;
        } else {
            // The last track: the blank lines that parted it from the one before go with it.
            while (first > 0 && blankLine(lines[first - 1]))
                first--;
        }
        for (int i = end - 1; i >= first; i--) {
            if (firstWord(i) != "section")
                eraseLine(static_cast<size_t>(i));
        }
        return true;
    });
}

bool ScriptDocument::sectionRowTaken(int row, int except) const {
    for (size_t i = 0; i < marks.size(); i++) {
        if (static_cast<int>(i) != except && marks[i].row == row)
            return true;
    }
    return false;
}

bool ScriptDocument::addSection(int row, const std::string& name) {
    return edit([&] {
        if (name.empty() || sectionRowTaken(row, -1))
            return false;
        const std::string nl = newline();
        if (marks.empty()) {
            // Above the first line that is neither blank nor a comment, parted from a track by a blank.
            const int count = lineCount();
            int at = 0;
            while (at < count && (blankLine(lines[at]) || commentLine(lines[at])))
                at++;
            const std::string line = "section " + positionText(row, true) + " " + quoteTrackName(name) + nl;
            if (at < count) {
                insertLines(static_cast<size_t>(at), {line, nl});
            } else {
                if (lines.empty())
                    insertLines(0, {""});
                if (!lines.back().empty()) {
                    lines.back() += nl;
                    insertLines(lines.size(), {""});
                }
                insertLines(lines.size() - 1, {line});
            }
            return true;
        }
        // After the section nearest before it, else before the first; in that neighbour's layout.
        int near = -1;
        for (size_t i = 0; i < marks.size(); i++) {
            if (marks[i].row <= row && (near < 0 || marks[i].row >= marks[near].row))
                near = static_cast<int>(i);
        }
        int at = 0;
        if (near < 0) {
            near = 0;
            for (size_t i = 0; i < marks.size(); i++) {
                if (marks[i].row < marks[near].row)
                    near = static_cast<int>(i);
            }
            at = marks[near].line - 1;
        } else {
            at = marks[near].line;
        }
        bool cr = false;
        const std::string model = withoutCr(lines[marks[near].line - 1], cr);
        const std::vector<Field> f = keyFields(model);
        std::string line = model.substr(0, f[1].start) + positionText(row, musicalField(model, f[1]));
        line += std::string(static_cast<size_t>(std::max<long>(1, static_cast<long>(f[2].start) -
                                                                      static_cast<long>(line.size()))),
                            ' ');
        insertLines(static_cast<size_t>(at), {line + quoteTrackName(name) + nl});
        return true;
    });
}

bool ScriptDocument::moveSection(int index, int row) {
    return edit([&] {
        if (index < 0 || index >= static_cast<int>(marks.size()) || sectionRowTaken(row, index))
            return false;
        bool cr = false;
        const std::string line = withoutCr(lines[marks[index].line - 1], cr);
        return rewriteField(marks[index].line, 1, positionText(row, musicalField(line, keyFields(line)[1])));
    });
}

bool ScriptDocument::renameSection(int index, const std::string& name) {
    return edit([&] {
        if (index < 0 || index >= static_cast<int>(marks.size()) || name.empty())
            return false;
        return rewriteField(marks[index].line, 2, quoteTrackName(name));
    });
}

bool ScriptDocument::deleteSection(int index) {
    return edit([&] {
        if (index < 0 || index >= static_cast<int>(marks.size()))
            return false;
        eraseLine(static_cast<size_t>(marks[index].line - 1));
        return true;
    });
}

void ScriptDocument::pushUndo(Snapshot before) {
    undoStack.push_back(std::move(before));
    if (undoStack.size() > UNDO_STEPS)
        undoStack.erase(undoStack.begin());
    redoStack.clear(); // a new edit ends what could be redone
}

bool ScriptDocument::restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    if (from.empty() || inGesture)
        return false;
    to.push_back(Snapshot{std::move(lines), std::move(lineIds), revision});
    lines = std::move(from.back().lines);
    lineIds = std::move(from.back().ids);
    revision = from.back().revision;
    from.pop_back();
    reparse();
    return true;
}

bool ScriptDocument::undo() {
    return restore(undoStack, redoStack);
}

bool ScriptDocument::redo() {
    return restore(redoStack, undoStack);
}

void ScriptDocument::beginGesture() {
    gestureStart = Snapshot{lines, lineIds, revision};
    inGesture = true;
}

void ScriptDocument::revertGesture() {
    if (!inGesture)
        return;
    lines = gestureStart.lines;
    lineIds = gestureStart.ids;
    revision = gestureStart.revision;
    reparse();
}

void ScriptDocument::endGesture() {
    if (!inGesture)
        return;
    inGesture = false;
    if (lines != gestureStart.lines)
        pushUndo(std::move(gestureStart));
}
