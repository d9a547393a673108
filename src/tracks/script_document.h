// A track script held for editing: every line the user wrote stays as written (comments, blanks,
// order, position styles, sections) while keys are moved, added, removed and retyped, with undo.
// It does not read or write files, touch the demo or draw anything. One thread at a time.
#pragma once

#include "track_script.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

// A key by its track's and its own index in ScriptDocument::tracks().
struct KeyRef {
    int track = 0;
    int key = 0;
    bool operator==(const KeyRef& o) const { return track == o.track && key == o.key; }
    bool operator<(const KeyRef& o) const { return track < o.track || (track == o.track && key < o.key); }
};

class ScriptDocument {
  public:
    static constexpr size_t UNDO_STEPS = 1000; // edits kept for undo, oldest dropped first

    // Takes a script's text; false with "file:line: problem" messages when it does not parse (the
    // document is then left as it was). Clears the undo history and counts as saved.
    bool load(const std::string& text, const std::string& fileName, std::vector<std::string>& errors);

    std::string text() const;                                            // the script as it reads now
    const std::vector<ScriptTrack>& tracks() const { return parsed; }    // what the text means, in order
    const std::vector<ScriptSection>& sections() const { return marks; } // in script order
    int findTrack(const std::string& name) const;                        // -1 when the script lacks it
    int keyAt(int track, int row) const; // index of the key on that row, or -1
    // A key's identity: the same number for the same key through every edit, undo and redo (a move
    // or scale keeps it, whatever the key's new index; an undo gives back the identities of the text
    // it restores), never given to another key. A script taken from disk (load, replaceText) keeps
    // the identity of each key that stays on its row in a track of the same name. -1 for no such key.
    int keyId(KeyRef key) const;
    KeyRef findKey(int id) const; // where that key is now; track -1 when the text has no such key
    key_type defaultType(int track) const { return layout[track].type; } // the header's interpolation
    // Whether the comment on the track's header line begins with the word "structural" (in any case),
    // as in `track tunnel:cut  # structural: picks the shot`: a track that chooses what is shown.
    bool structural(int track) const;

    // Every edit below is one undo step, and returns false (changing nothing) when it would change
    // nothing. Keys keep their order: a move stops one row short of an unselected neighbour.
    // valueStep > 0 rounds moved values to its multiples, so that a drag leaves numbers such as 0.84
    // rather than 0.84000003 (what 0.6 + 0.24 gives in single precision).
    bool moveKeys(const std::vector<KeyRef>& keys, int rowDelta, float valueDelta, double valueStep = 0.0);
    // To that row and value, the row held between its neighbours.
    bool moveKey(KeyRef key, int row, float value);
    bool insertKey(int track, int row, float value, key_type type); // false when the row has a key
    bool deleteKeys(const std::vector<KeyRef>& keys);
    bool setInterpolation(const std::vector<KeyRef>& keys, key_type type);
    bool setValue(const std::vector<KeyRef>& keys, float value);
    // Keys at rows relative to `row` onto a track: a key on a taken row replaces that key's value and
    // interpolation, the others are inserted.
    bool pasteKeys(int track, int row, const std::vector<track_key>& keys);
    // A new empty track, after the last track sharing its "prefix:" or else at the end.
    bool addTrack(const std::string& name);
    // The chosen keys scaled in time around pivotRow (timeFactor > 0, rows rounded to the nearest)
    // and in value around pivotValue (valueStep as in moveKeys). Keys that land on one row leave
    // one key there: a scaled key wins over one that stayed, and of two scaled keys the one that
    // started nearer that row (the earlier on a tie).
    bool scaleKeys(const std::vector<KeyRef>& keys, double timeFactor, int pivotRow, double valueFactor,
                   double pivotValue, double valueStep = 0.0);
    // The name in the track's header; false when it is empty or another track has it.
    bool renameTrack(int track, const std::string& name);
    // The track's header, its keys and the lines among and after them, with the comment lines right
    // above its header; the sections among them stay.
    bool deleteTrack(int track);
    // Sections by their index in sections(). A new one goes among the others in row order, in its
    // neighbour's layout; two sections never share a row, and a name is never empty.
    bool addSection(int row, const std::string& name);
    bool moveSection(int index, int row);
    bool renameSection(int index, const std::string& name);
    bool deleteSection(int index);
    // The whole text replaced by another script (one read from disk), as one undo step, so that the
    // text it replaces can be had back; false with the problems when it does not parse, or when it
    // is the text already held. A document never loaded takes it as load() does.
    bool replaceText(const std::string& text, std::vector<std::string>& errors);

    bool undo();
    bool redo();
    bool canUndo() const { return !undoStack.empty(); }
    bool canRedo() const { return !redoStack.empty(); }

    // One step of the undo history: what it did, and how many keys it added, removed or changed
    // (a key moved and retyped counts once).
    struct Step {
        std::string name;
        int keys = 0;
    };
    std::vector<Step> undoSteps() const; // what undo takes back, the oldest first
    std::vector<Step> redoSteps() const; // what redo makes again, the next first
    // Undoes or redoes until `applied` steps of the history are in effect (0: the text the oldest
    // kept step began from); false, changing nothing, when there are not so many or a gesture is held.
    bool goToStep(size_t applied);

    // A gesture (a drag) is one undo step however many edits it makes; revertGesture puts the text
    // back to where the gesture began, so that a drag can apply its whole offset afresh each frame.
    // The name is the step's in the history.
    void beginGesture(const std::string& name = "drag");
    void revertGesture();
    void endGesture();

    bool isModified() const { return revision != savedRevision; }
    void markSaved() { savedRevision = revision; }
    // An earlier revision is what the file holds (a save written while editing went on).
    void markSavedAt(int savedAs) { savedRevision = savedAs; }
    int getRevision() const { return revision; } // changes with every edit, undo and redo

  private:
    struct Snapshot {
        std::vector<std::string> lines;
        std::vector<int> ids;
        int revision = 0;
        Step step; // the step between this text and the one that follows it in the history
    };
    using KeyStates = std::unordered_map<int, track_key>; // every key by its identity

    bool reparse(); // tracks and sections from the lines; false when they do not parse
    // Runs a change of the lines as one undo step; a change that does nothing or leaves a script
    // that does not parse is taken back.
    bool edit(const char* name, const std::function<bool()>& change);
    KeyStates keyStates() const;
    static int changedKeys(const KeyStates& before, const KeyStates& after);
    bool validRef(KeyRef ref) const;
    void pushUndo(Snapshot before);
    // Each valid key's line rewritten after `change` has had its way with a copy of the key.
    bool changeKeys(const char* name, const std::vector<KeyRef>& keys,
                    const std::function<void(track_key&)>& change);
    bool restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to); // undo or redo one step
    long interpColumn(int track, int key) const;
    bool setKeyLine(KeyRef ref, const track_key& key);
    void insertKeyLine(int track, const track_key& key);
    std::string newline() const; // "\r" when the script's lines end in CR LF
    int lineCount() const;       // lines, less the empty piece after a final newline
    bool sectionRowTaken(int row, int except) const;
    bool rewriteField(int lineNumber, size_t field, const std::string& text); // a 1-based line's word
    // Every change to the lines' number or order goes through these, so that each line keeps its
    // identity and a new line gets a new one.
    void insertLines(size_t at, std::initializer_list<std::string> texts);
    void eraseLine(size_t at);
    void setLines(std::vector<std::string> texts); // all new identities
    // After a script replaced the text: the tracks of the same name keep their identity, and so do
    // their keys that stand on the same rows.
    void carryIdentities(const std::vector<ScriptTrack>& oldTracks, const std::vector<ScriptTrackLines>& oldLayout,
                         const std::vector<int>& oldIds);
    void indexKeys(); // keyById from the lines' identities

    std::vector<std::string> lines; // without their '\n', so joining them gives the text back exactly
    // One identity a line, moving with it: a key's is its line's, a track's its header's.
    std::vector<int> lineIds;
    std::unordered_map<int, KeyRef> keyById;
    int nextLineId = 1;
    std::string fileName;
    std::vector<ScriptTrack> parsed;
    std::vector<ScriptSection> marks;
    std::vector<ScriptTrackLines> layout; // lines of each track's keys
    std::vector<Snapshot> undoStack, redoStack;
    bool inGesture = false;
    Snapshot gestureStart;
    KeyStates gestureKeys; // the keys as the gesture found them
    int revision = 0, savedRevision = 0, nextRevision = 1;
};
