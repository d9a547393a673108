// Edit mode's one owner of the track script: the document being edited (the only model of it), what
// was last read from or written to the file on disk, and everything that moves text between the
// two: reload, save, conflicts, the recovery file and the status the overlay shows. It applies the
// document to the running demo through its Target, and writes the track files of a script on disk
// through a worker, only those whose keys changed. No GL; main thread only (the worker is its own).
//
// Nothing the user wrote is ever overwritten: a file on disk that changed under the window's edits
// (or cannot be read) is copied to a numbered SCRIPT.conflict before a save replaces it; the
// recovery file SCRIPT.recovery (numbered when one exists; under the user's state folder when the
// script's folder takes no new file) holds the unsaved edits within two seconds of each change and
// goes once they are saved or undone; every one left by an earlier run that differs from the script
// is announced and loaded only on request. Saves and recovery copies are written by the worker that
// writes the track files, so that no frame waits for the disk: a save is done when update() says so.
// The recovery side is in script_recovery.cpp, the side toward the demo and the track files in
// script_file_apply.cpp.
#pragma once

#include "script_document.h"
#include "track_file_queue.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ScriptFile {
  public:
    using Clock = std::chrono::steady_clock;

    // Where an applied script goes. setTrackKeys answers as Demo::setTrackKeys does: 0 when the demo
    // never asked for that track. report gets a problem ("" when fine) or else a success line.
    struct Target {
        std::function<int(const std::string& name, const std::vector<track_key>& keys)> setTrackKeys;
        std::function<void(const std::vector<ScriptSection>& byRow)> setSections;
        std::function<void(const std::string& problem, const std::string& success)> report;
    };

    // script: the file (a link is followed to its target for writing); trackFolder: where the
    // track files go.
    ScriptFile(std::string script, std::string trackFolder, Target target);
    ~ScriptFile(); // the queued track files are written first

    // At start: reads and applies the script, and announces the recovery files whose text differs
    // from it, newest first, whatever their times.
    void open(Clock::time_point now);
    // The script or its link's target changed on disk: read again, unless it is what we last wrote
    // or read. Edits in the window are never replaced: that is a conflict until the user chooses.
    void diskChanged();
    // Once a frame: the document's edits to the demo, the recovery file when due, the track
    // writer's results.
    void update(Clock::time_point now);

    // The document to the script, and every track file of it, on the worker; false (and said why)
    // when it is refused at once. update() reports the outcome; isSaving() until then.
    bool save();
    bool isSaving() const { return saving.has_value(); }
    bool takeDisk();     // the script on disk into the document, as one undoable step
    // The newest announced recovery file, as unsaved edits (undoable); one that cannot be read or
    // does not parse is passed over, so that the next call tries the next. Loaded over a script
    // that changed since it was written, it is a conflict: the save keeps the script's text first.
    bool loadRecovery();
    // Every queued write done and its outcome taken in, as update() would; for quitting and tests.
    void settle();

    // A quit that would lose nothing: the edits are saved or in the recovery file (written now and
    // read back), and no recovery file of this session is left when there is nothing unsaved.
    // False, and the reason in the status, when they cannot be kept anywhere.
    bool keepForQuit();
    // What a quit now would lose, for standard error: the edited lines, exactly.
    std::string lostText() const;
    void reapply(); // after the demo rebuilt its tracks: every key pushed again
    // Tracks the demo plays as tracks without keys, for the window only: the script and the track
    // files keep their keys.
    void setSilenced(const std::set<std::string>& names);
    const std::set<std::string>& silencedTracks() const { return silenced; }
    void waitForTrackFiles();

    ScriptDocument& document() { return doc; }
    const ScriptDocument& document() const { return doc; }
    const std::string& path() const { return script; }
    bool isLoaded() const { return loaded; }
    bool isModified() const { return loaded && doc.isModified(); }
    bool hasConflict() const { return conflict; }
    const std::string& recoveryFile() const { return recoveryName; }
    const std::vector<std::string>& announcedRecovery() const { return announced; }
    // The lines the overlay shows: unsaved edits, a conflict, a recovery file waiting, a refused
    // save; "" when there is nothing to say.
    std::string statusLine() const;
    const std::string& lastMessage() const { return message; }
    // The track files whose last write failed, with why; each is written again by the next save.
    const std::map<std::string, std::string>& unwrittenTrackFiles() const { return unwrittenFiles; }
    // Folders to watch: the script's, and its target's when it is a link elsewhere.
    std::vector<std::string> watchedFolders() const;
    bool isScriptPath(const std::string& changedPath) const; // "folder/name" as the watcher gives it

  private:
    struct Identity {
        unsigned long long dev = 0, ino = 0, size = 0;
        long long mtimeNs = 0;
        bool valid = false;
        bool operator==(const Identity& o) const {
            return valid && o.valid && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
        }
    };
    Identity identityNow() const;
    void say(const std::string& problem, const std::string& success);
    void takeResults(); // the worker's finished writes
    void saveDone(const std::string& error);
    int copyMode() const; // the script's mode and the owner's write, for its copies; -1 when unknown
    // To the demo and the track files (script_file_apply.cpp).
    void applyScript(bool toDisk);
    std::set<std::string> applyTracks(); // the keys to the demo; returns the script's track names
    void applySections();
    // The track files of those tracks to the worker: only the changed ones, or every one (a save).
    void queueTrackFiles(const std::vector<ScriptTrack>& tracks, const std::set<std::string>& named, bool every);
    struct Batch;
    void trackFilesDone(const Batch& batch, const TrackFileQueue::BatchResult& done);
    // The recovery copy (script_recovery.cpp, beside the functions that find and write them).
    void queueRecovery();
    bool writeRecovery(std::string& error); // at once, on this thread
    void recoveryWritten(int revision, const std::string& name);
    void removeRecovery();      // ours and a loaded one: after a save
    void removeOwnRecovery();   // ours only: the edits were undone

    std::string script;
    std::string trackFolder;
    Target target;
    ScriptDocument doc;
    bool loaded = false;

    // What is on disk as far as we know: the text last read into the document or written from it.
    std::string savedText; // the document's text as last loaded or saved, for lostText
    size_t diskHash = 0;
    bool diskKnown = false;
    Identity diskIdentity;
    bool conflict = false;
    std::string conflictReason; // why the file is in conflict ("" for a plain change)
    bool conflictKeepable = true; // a save can keep the unreadable file's bytes (it is only too large)

    std::string message;   // the last thing a key did, for the panel
    std::string saveError; // the last failed save, "" after a good one

    // A save on the worker: what it writes, and what the worker found.
    struct SaveOutcome {
        std::string kept; // the numbered .conflict that took the file's text, "" when none
        Identity identity;
    };
    struct PendingSave {
        int batch = 0;
        int revision = -1;
        std::string text;
        std::vector<ScriptTrack> tracks;
        std::shared_ptr<SaveOutcome> outcome;
    };
    std::optional<PendingSave> saving;
    bool keepDiskFirst = false; // a recovery file was loaded over a script changed since

    // Recovery.
    std::string stateBase;      // the recovery file's name under the user's state folder; "" for none
    std::string recoveryName;   // ours; "" until first written
    std::string loadedRecovery; // an earlier session's, once loaded: it goes with the next save
    std::vector<std::string> announced;
    std::set<std::string> olderThanScript; // announced files the script changed after
    struct PendingRecovery {
        int batch = 0;
        int revision = -1;
        std::shared_ptr<std::string> name;
    };
    std::optional<PendingRecovery> recovering;
    int recoveryRevision = -1;
    int seenRevision = -1;
    Clock::time_point lastChange, firstUnwritten, nextRetry, lastUpdate;
    bool unwritten = false;
    std::string recoveryError;

    // What the demo and the track files hold, by track name.
    int appliedRevision = -1;
    std::map<std::string, std::vector<track_key>> demoKeys, fileKeys;
    std::vector<ScriptSection> appliedSections;
    bool sectionsApplied = false;
    std::set<std::string> ownFiles; // track files this session created
    std::set<std::string> silenced;
    struct Batch {
        int id;
        std::string summary;
        std::vector<std::pair<std::string, std::string>> files; // path and track name, in the batch
    };
    // Track files whose last write failed, by path: why, shown until a later write succeeds.
    std::map<std::string, std::string> unwrittenFiles;
    std::vector<Batch> batches;
    TrackFileQueue trackFiles;
};
