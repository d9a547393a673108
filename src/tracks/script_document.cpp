#include "script_document.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace {

// Rows a script holds: signed 32-bit.
bool fitsRow(long long row) { return row >= INT32_MIN && row <= INT32_MAX; }

struct Field {
    size_t start = 0;
    size_t end = 0;
};

// The words of a key line up to its comment: position, value and maybe an interpolation. Key lines
// hold no quotes (the parser refuses them there), so a word simply ends at a blank or "#".
std::vector<Field> keyFields(const std::string& line) {
    std::vector<Field> fields;
    size_t i = 0;
    while (i < line.size() && line[i] != '#') {
        if (line[i] == ' ' || line[i] == '\t') {
            i++;
            continue;
        }
        Field f{i, i};
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#')
            i++;
        f.end = i;
        fields.push_back(f);
    }
    return fields;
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
    lines.clear();
    size_t pos = 0;
    for (;;) {
        const size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    fileName = name;
    parsed = std::move(tracks);
    marks = std::move(sections);
    layout = std::move(places);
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

bool ScriptDocument::replaceText(const std::string& text, std::vector<std::string>& errors) {
    endGesture(); // a gesture's start would otherwise bring the replaced text back
    if (lines.empty()) {
        return load(text, fileName, errors);
    }
    std::vector<ScriptTrack> tracks;
    if (!parseScript(text, fileName, tracks, errors)) {
        return false;
    }
    std::vector<std::string> replaced;
    size_t pos = 0;
    for (;;) {
        const size_t end = text.find('\n', pos);
        replaced.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return edit([&] {
        lines = std::move(replaced);
        return true;
    });
}

bool ScriptDocument::reparse() {
    std::vector<std::string> errors;
    return parseScript(text(), fileName, parsed, errors, &marks, &layout);
}

std::string ScriptDocument::newline() const {
    return !lines.empty() && !lines[0].empty() && lines[0].back() == '\r' ? "\r" : "";
}

bool ScriptDocument::edit(const std::function<bool()>& change) {
    Snapshot before{lines, revision};
    if (!change() || lines == before.lines || !reparse()) {
        // Nothing changed, or the change would not read back (a row out of range, a name too long).
        lines = std::move(before.lines);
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
        const bool musical = line.substr(f[0].start, f[0].end - f[0].start).find(':') != std::string::npos;
        line = replaceField(line, f[0], positionText(key.row, musical));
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
    lines.insert(lines.begin() + index, line + newline());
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
            lines.erase(lines.begin() + line);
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
            lines.push_back("");
        const std::string nl = newline();
        const std::string header = "track " + quoteTrackName(name) + nl;
        if (after >= 0) {
            lines.insert(lines.begin() + after, {nl, header});
        } else if (!lines.empty() && lines.back().empty()) {
            // The text ends with a newline: the new track goes before that last, empty piece.
            lines.insert(lines.end() - 1, {nl, header});
        } else {
            lines.back() += nl;
            lines.insert(lines.end(), {nl, header, ""});
        }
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
    to.push_back(Snapshot{std::move(lines), revision});
    lines = std::move(from.back().lines);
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
    gestureStart = Snapshot{lines, revision};
    inGesture = true;
}

void ScriptDocument::revertGesture() {
    if (!inGesture)
        return;
    lines = gestureStart.lines;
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
