// Edit mode's one owner of the track script: the document being edited (the only model of it), what
// was last read from or written to the file on disk, and everything that moves text between the
// two: reload, save, conflicts, the recovery file and the status the overlay shows. It applies the
// document to the running demo through its Target, and writes the track files of a script on disk
// through a worker, only those whose keys changed. No GL; main thread only (the worker is its own).
//
// Nothing the user wrote is ever overwritten: a file on disk that changed under the window's edits
// (or cannot be read) is copied to a numbered SCRIPT.conflict before a save replaces it; the
// recovery file SCRIPT.recovery (numbered when one exists) holds the unsaved edits within two
// seconds of each change and goes once they are saved; one left by an earlier run is announced and
// loaded only on request.
#pragma once

#include "script_document.h"
#include "track_file_queue.h"

#include <chrono>
#include <functional>
#include <map>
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

    // At start: reads and applies the script, and announces recovery files newer than it.
    void open(Clock::time_point now);
    // The script or its link's target changed on disk: read again, unless it is what we last wrote
    // or read. Edits in the window are never replaced: that is a conflict until the user chooses.
    void diskChanged();
    // Once a frame: the document's edits to the demo, the recovery file when due, the track
    // writer's results.
    void update(Clock::time_point now);

    bool save();         // the document to the script; false (and said why) when it could not be
    bool takeDisk();     // the script on disk into the document, as one undoable step
    bool loadRecovery(); // the newest announced recovery file, as unsaved edits (undoable)

    // A quit that would lose nothing: the edits are saved or in the recovery file (written now).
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
    void applyScript(bool toDisk);
    std::set<std::string> applyTracks(); // the keys to the demo; returns the script's track names
    void applySections();
    void queueTrackFiles(const std::set<std::string>& named); // the changed track files to the worker
    void say(const std::string& problem, const std::string& success);
    bool writeRecovery(std::string& error);
    void removeRecovery();
    bool keepDiskBytes(std::string& kept, std::string& error); // the file's bytes into a new .conflict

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

    std::string message;   // the last thing a key did, for the panel
    std::string saveError; // the last failed save, "" after a good one

    // Recovery.
    std::string recoveryName;   // ours; "" until first written
    std::string loadedRecovery; // an earlier session's, once loaded: it goes with the next save
    std::vector<std::string> announced;
    int recoveryRevision = -1;
    int seenRevision = -1;
    Clock::time_point lastChange, firstUnwritten, nextRetry;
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
    };
    std::vector<Batch> batches;
    TrackFileQueue trackFiles;
};
