// ScriptDocument's text and what it means, its lines' identities, the edit step and undo.
#include "script_document.h"

#include "script_words.h"
#include "split_text.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

using namespace script_words;

// Parsing goes into local vectors first, so a script with errors returns before any member has
// changed. Only then are the lines replaced, the results moved in and the old identities carried
// over.
bool ScriptDocument::load(const std::string& text, const std::string& name,
                          std::vector<std::string>& errors) {
    std::vector<ScriptTrack> tracks;
    std::vector<ScriptSection> sections;
    std::vector<ScriptTrackLines> places;
    if (!parseScript(text, name, tracks, errors, &sections, &places))
        return false;
    // Taken out before setLines hands out new ids. carryIdentities needs all three together,
    // because the line numbers in the old layout index the old ids, not the new ones.
    const std::vector<ScriptTrack> oldTracks = std::move(parsed);
    const std::vector<ScriptTrackLines> oldLayout = std::move(layout);
    const std::vector<int> oldIds = std::move(lineIds);
    setLines(splitOn(text, '\n'));
    fileName = name;
    parsed = std::move(tracks);
    marks = std::move(sections);
    layout = std::move(places);
    // Needs the new parsed, layout and lineIds in place. It also rebuilds keyById, which still
    // describes the former text up to here.
    carryIdentities(oldTracks, oldLayout, oldIds);
    undoStack.clear();
    redoStack.clear();
    inGesture = false;
    // nextRevision is not set back, so a revision number noted before the load cannot come to
    // stand for the new text.
    revision = savedRevision = nextRevision++;
    return true;
}

// Newlines go between lines only, so a final newline survives as an empty last line: "a" and ""
// join to "a" plus one newline.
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

// The binary search relies on each track's keys being in row order.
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
    // The search starts where the last field ends, so a '#' before that point is not taken for the
    // comment's start.
    const size_t hash = line.find('#', f.empty() ? 0 : f.back().end);
    // Spaces, tabs and further '#' signs are skipped, so "## Structural" counts as well.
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
    // Parsed here ahead of the edit only to report the problems: edit parses again through
    // reparse, which drops its messages.
    if (!parseScript(text, fileName, tracks, errors)) {
        return false;
    }
    // Copies rather than moves, because edit still reads these members for its snapshot and its
    // own key count.
    const std::vector<ScriptTrack> oldTracks = parsed;
    const std::vector<ScriptTrackLines> oldLayout = layout;
    const std::vector<int> oldIds = lineIds;
    const KeyStates oldKeys = keyStates();
    if (!edit("from disk", [&] {
            setLines(splitOn(text, '\n'));
            return true;
        }))
        return false;
    carryIdentities(oldTracks, oldLayout, oldIds);
    // Counted again now that the keys that stayed have their identities back.
    undoStack.back().step.keys = changedKeys(oldKeys, keyStates());
    return true;
}

void ScriptDocument::setLines(std::vector<std::string> texts) {
    lines = std::move(texts);
    lineIds.resize(lines.size());
    for (int& id : lineIds)
        id = nextLineId++;
}

// The new lines go before the 0-based index `at`, and the line count itself appends. Line numbers
// in layout are stale from here until the next reparse.
void ScriptDocument::insertLines(size_t at, std::initializer_list<std::string> texts) {
    lines.insert(lines.begin() + static_cast<long>(at), texts);
    std::vector<int> ids;
    for (size_t i = 0; i < texts.size(); i++)
        ids.push_back(nextLineId++);
    lineIds.insert(lineIds.begin() + static_cast<long>(at), ids.begin(), ids.end());
}

// The lines below move up by one, so a caller that erases several by index must work from the
// bottom.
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
    // Line numbers are 1-based. 0 stands for no identity, which is free for that use because ids
    // start at 1, and give ignores it.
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
        // Old rows 0, 8, 16 against new rows 0, 12, 16: rows 0 and 16 get their old ids, while 12
        // moves j on to 16, finds no match and keeps its new id.
        for (size_t k = 0; k < parsed[t].keys.size(); k++) {
            while (j < old.keys.size() && old.keys[j].row < parsed[t].keys[k].row)
                j++;
            if (j < old.keys.size() && old.keys[j].row == parsed[t].keys[k].row)
                give(layout[t].keys[k], idOf(oldLayout[found->second].keys[j]));
        }
    }
    indexKeys();
}

// Built anew instead of patched, since one inserted or removed line can shift the indices of many
// keys. It must follow each change of layout or lineIds.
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

// The index is rebuilt even when the parse fails. The members then cannot be relied on, and edit
// answers by putting the old lines back and parsing once more.
bool ScriptDocument::reparse() {
    std::vector<std::string> errors;
    const bool ok = parseScript(text(), fileName, parsed, errors, &marks, &layout);
    indexKeys();
    return ok;
}

// The first line decides for the whole script, so in a text with mixed endings new lines follow
// the first one.
std::string ScriptDocument::newline() const {
    return !lines.empty() && !lines[0].empty() && lines[0].back() == '\r' ? "\r" : "";
}

// The change works directly on lines and lineIds, and the full copy taken first is what a refusal
// restores. During a gesture the edit still gets a new revision but no undo step, as endGesture
// pushes one for them all.
bool ScriptDocument::edit(const char* name, const std::function<bool()>& change) {
    Snapshot before{lines, lineIds, revision, Step{}};
    // A gesture counts its keys once, when it ends, not at each of its many edits.
    const KeyStates keysBefore = inGesture ? KeyStates() : keyStates();
    if (!change() || lines == before.lines || !reparse()) {
        // Nothing changed, or the change would not read back (a row out of range, a name too long).
        lines = std::move(before.lines);
        lineIds = std::move(before.ids);
        // Needed even when the change itself returned false, because it may have reparsed halfway,
        // as pasteKeys does.
        reparse();
        return false;
    }
    if (!inGesture) {
        before.step = Step{name, changedKeys(keysBefore, keyStates())};
        pushUndo(std::move(before));
    }
    // A fresh number for each edit, while undo and redo bring back the number stored with the
    // text. Undoing to the saved text therefore makes isModified false again.
    revision = nextRevision++;
    return true;
}

ScriptDocument::KeyStates ScriptDocument::keyStates() const {
    KeyStates states;
    states.reserve(keyById.size());
    for (const auto& [id, ref] : keyById)
        states.emplace(id, parsed[ref.track].keys[ref.key]);
    return states;
}

// The first loop counts keys that are gone or differ, the second those that are new. One key
// moved, one deleted and one added give 3.
int ScriptDocument::changedKeys(const KeyStates& before, const KeyStates& after) {
    int changed = 0;
    for (const auto& [id, key] : before) {
        const auto now = after.find(id);
        if (now == after.end() || now->second.row != key.row || now->second.value != key.value ||
            now->second.type != key.type)
            changed++;
    }
    for (const auto& entry : after)
        changed += before.count(entry.first) == 0 ? 1 : 0;
    return changed;
}

bool ScriptDocument::validRef(KeyRef ref) const {
    return ref.track >= 0 && ref.track < static_cast<int>(parsed.size()) && ref.key >= 0 &&
           ref.key < static_cast<int>(parsed[ref.track].keys.size());
}

// A text that is one empty line counts as 0 lines.
int ScriptDocument::lineCount() const {
    return !lines.empty() && lines.back().empty() ? static_cast<int>(lines.size()) - 1
                                                  : static_cast<int>(lines.size());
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
    // The step travels with the text it leads to or from, so both histories keep its name.
    to.push_back(Snapshot{std::move(lines), std::move(lineIds), revision, from.back().step});
    lines = std::move(from.back().lines);
    lineIds = std::move(from.back().ids);
    revision = from.back().revision;
    from.pop_back();
    // Tracks, sections and the key index are not stored in a snapshot; they are derived again from
    // its lines.
    reparse();
    return true;
}

bool ScriptDocument::undo() {
    return restore(undoStack, redoStack);
}

bool ScriptDocument::redo() {
    return restore(redoStack, undoStack);
}

std::vector<ScriptDocument::Step> ScriptDocument::undoSteps() const {
    std::vector<Step> steps;
    for (const Snapshot& s : undoStack)
        steps.push_back(s.step);
    return steps;
}

std::vector<ScriptDocument::Step> ScriptDocument::redoSteps() const {
    std::vector<Step> steps;
    // The next step to redo is at the back of the stack, hence the reverse walk.
    for (auto s = redoStack.rbegin(); s != redoStack.rend(); ++s)
        steps.push_back(s->step);
    return steps;
}

bool ScriptDocument::goToStep(size_t applied) {
    // Checked up front so that no undo or redo below can be refused, which would leave the loops
    // running forever. With 5 steps to undo and 2 to redo, 3 undoes two, 7 redoes two and 8 is
    // refused.
    if (inGesture || applied > undoStack.size() + redoStack.size())
        return false;
    while (undoStack.size() > applied)
        undo();
    while (undoStack.size() < applied)
        redo();
    return true;
}

void ScriptDocument::beginGesture(const std::string& name) {
    gestureStart = Snapshot{lines, lineIds, revision, Step{name, 0}};
    gestureKeys = keyStates();
    inGesture = true;
}

void ScriptDocument::revertGesture() {
    if (!inGesture)
        return;
    // Copied, not moved, because a drag may revert many times before it ends. The gesture stays
    // open, and the revision goes back along with the text.
    lines = gestureStart.lines;
    lineIds = gestureStart.ids;
    revision = gestureStart.revision;
    reparse();
}

void ScriptDocument::endGesture() {
    if (!inGesture)
        return;
    inGesture = false;
    // A gesture that ends on the text it began with adds no step, and so leaves the redo history
    // alone.
    if (lines != gestureStart.lines) {
        gestureStart.step.keys = changedKeys(gestureKeys, keyStates());
        pushUndo(std::move(gestureStart));
    }
    gestureKeys.clear();
}
