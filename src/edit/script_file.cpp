#include "script_file.h"

#include "file_reader.h"
#include "file_writer.h"
#include "path_names.h"
#include "script_recovery.h"
#include "state_folder.h"
#include "track_files.h"
#include "track_script.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether a save could keep what is at path in a .conflict before replacing it: a regular file it
// may read. A folder, a FIFO or a file it may not read has no bytes a save could copy, so a save
// refuses it rather than lose it.
bool bytesCanBeKept(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// A script that cannot be read within the usual limit is still copied whole before it is replaced.
constexpr size_t MAX_KEPT_BYTES = size_t{1} << 30;
// The recovery file follows the edits once they rest for a moment, and during a long drag at
// least this often: both well within two seconds of the last change.
constexpr auto RECOVERY_REST = std::chrono::milliseconds(500);
constexpr auto RECOVERY_LONGEST = std::chrono::milliseconds(1500);
constexpr auto RECOVERY_RETRY = std::chrono::seconds(2);

size_t hashOf(const std::string& text) {
    return std::hash<std::string>()(text);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

} // namespace

ScriptFile::ScriptFile(std::string script, std::string trackFolder, Target target)
    : script(std::move(script)), trackFolder(std::move(trackFolder)), target(std::move(target)) {
    const std::string state = userStateFolder();
    if (!state.empty()) {
        stateBase = state + "/" + stateNameFor(this->script) + ".recovery";
    }
}

ScriptFile::~ScriptFile() = default; // the queue's destructor writes what is queued

int ScriptFile::copyMode() const {
    struct stat st;
    // Who may read a copy is what the script says; the owner may always write it, so that a
    // read-only script's recovery copy can follow the edits.
    return stat(script.c_str(), &st) == 0 ? static_cast<int>((st.st_mode & 0777) | S_IWUSR) : -1;
}

ScriptFile::Identity ScriptFile::identityNow() const {
    Identity id;
    struct stat st;
    if (stat(script.c_str(), &st) == 0) {
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.size = static_cast<unsigned long long>(st.st_size);
        id.mtimeNs = mtimeNsOf(st);
        id.valid = true;
    }
    return id;
}

void ScriptFile::say(const std::string& problem, const std::string& success) {
    if (target.report) {
        target.report(problem, success);
    }
}

void ScriptFile::open(Clock::time_point now) {
    lastChange = firstUnwritten = nextRetry = lastUpdate = now;
    removeLeftOvers(script);
    diskChanged();
    // Every recovery file whose text is not the script's is announced; none is applied or written
    // over unless asked.
    announced = findRecoveryFiles(script, stateBase, olderThanScript);
    announceRecoveryFiles(script, announced, olderThanScript);
}

void ScriptFile::diskChanged() {
    const Identity now = identityNow();
    if (now == diskIdentity) {
        return; // the file we last wrote or read, untouched since
    }
    std::string text, error;
    ReadOutcome outcome = ReadOutcome::READ;
    if (!readWholeFile(script, text, error, MAX_SCRIPT_BYTES, &outcome)) {
        diskIdentity = Identity();
        if (outcome == ReadOutcome::ABSENT) {
            say(script + ": " + error + (isModified() ? " (Ctrl+S writes the window's script)" : ""), "");
            return;
        }
        // It exists and cannot be read: nothing may replace it unseen.
        conflict = true;
        conflictReason = error;
        conflictKeepable = bytesCanBeKept(script);
        diskKnown = false;
        std::string what;
        if (loaded && conflictKeepable) {
            what = "; the window's script is kept (Ctrl+S saves it, the file's bytes go to a numbered " +
                   script + ".conflict first)";
        } else if (loaded) {
            what = "; the window's script is kept, and Ctrl+S saves it once " + script +
                   " is a readable file again or gone (move it away)";
        }
        say(script + " cannot be read: " + error + what, "");
        return;
    }
    diskIdentity = now;
    const size_t hash = hashOf(text);
    if (saving && hash == hashOf(saving->text)) {
        return; // our save, seen before its outcome comes back
    }
    if (diskKnown && hash == diskHash) {
        // Our own save, or a save of the same text: nothing to take in.
        if (conflict && conflictReason.empty()) {
            conflict = false;
        }
        return;
    }
    if (loaded && text == doc.text()) {
        savedText = text;
        diskHash = hash;
        diskKnown = true;
        doc.markSaved();
        conflict = false;
        conflictReason.clear();
        return;
    }
    if (isModified()) {
        conflict = true;
        conflictReason.clear();
        say("", script + " changed on disk while the editor has unsaved edits (Ctrl+R takes it, Ctrl+S keeps "
                         "the edits)");
        return;
    }
    std::vector<std::string> problems;
    if (!doc.load(text, script, problems)) {
        // The document keeps what it held; the file's text is not ours, so a save keeps it first.
        std::string all;
        for (const std::string& p : problems) {
            all += (all.empty() ? "" : "\n") + p;
        }
        say(all, "");
        return;
    }
    loaded = true;
    conflict = false;
    conflictReason.clear();
    savedText = text;
    diskHash = hash;
    diskKnown = true;
    applyScript(true);
}

void ScriptFile::settle() {
    // Twice: a save's outcome queues its track files.
    for (int round = 0; round < 2; ++round) {
        trackFiles.waitIdle();
        takeResults();
    }
}

void ScriptFile::update(Clock::time_point now) {
    lastUpdate = now;
    if (doc.getRevision() != seenRevision) {
        seenRevision = doc.getRevision();
        lastChange = now;
        if (!unwritten) {
            firstUnwritten = now;
        }
        unwritten = true;
    }
    if (loaded && doc.getRevision() != appliedRevision) {
        applyScript(false);
    }
    takeResults();
    if (isModified() && doc.getRevision() != recoveryRevision && !recovering && now >= nextRetry &&
        (now - lastChange >= RECOVERY_REST || now - firstUnwritten >= RECOVERY_LONGEST)) {
        queueRecovery();
    }
    // Undone back to what the file holds: a recovery file would offer edits nobody wants.
    if (!isModified() && !recoveryName.empty() && !recovering && !saving) {
        removeOwnRecovery();
    }
}

void ScriptFile::takeResults() {
    for (TrackFileQueue::BatchResult& done : trackFiles.poll()) {
        if (saving && done.batch == saving->batch) {
            saveDone(done.error);
            continue;
        }
        if (recovering && done.batch == recovering->batch) {
            const PendingRecovery finished = *recovering;
            recovering.reset();
            if (done.error.empty()) {
                recoveryWritten(finished.revision, *finished.name);
            } else {
                if (done.error != recoveryError) {
                    say(done.error + " (the recovery file for the unsaved edits)", "");
                }
                recoveryError = done.error;
                nextRetry = lastUpdate + RECOVERY_RETRY;
            }
            continue;
        }
        std::string summary = script;
        for (auto at = batches.begin(); at != batches.end(); ++at) {
            if (at->id == done.batch) {
                summary = at->summary;
                trackFilesDone(*at, done);
                batches.erase(at);
                break;
            }
        }
        if (!done.error.empty()) {
            say(summary + ": " + std::to_string(done.failed.size()) + " not written (" + done.error +
                    "); the next Ctrl+S writes them again",
                "");
            continue;
        }
        say("",
            summary + ", " + std::to_string(done.written) + (done.written == 1 ? " file" : " files") +
                " written" +
                (done.removed > 0 ? ", " + std::to_string(done.removed) + " no longer named removed" : ""));
    }
}

bool ScriptFile::save() {
    if (!loaded) {
        message = script + " has errors: fix them in a text editor first";
        say(message, "");
        return false;
    }
    if (saving) {
        settle(); // one save at a time: the next one compares against what the last one wrote
    }
    const std::string text = doc.text();
    std::string onDisk, error;
    ReadOutcome outcome = ReadOutcome::READ;
    const bool readable = readWholeFile(script, onDisk, error, MAX_SCRIPT_BYTES, &outcome);
    const bool absent = outcome == ReadOutcome::ABSENT;
    const bool ours =
        !keepDiskFirst && readable && ((diskKnown && hashOf(onDisk) == diskHash) || onDisk == text);
    const bool keep = !absent && !ours;
    auto outcomeOf = std::make_shared<SaveOutcome>();
    saving = PendingSave{0, doc.getRevision(), text, doc.tracks(), outcomeOf};
    if (readable && onDisk == text && !keepDiskFirst) {
        outcomeOf->identity = identityNow();
        saveDone(""); // nothing to write but the track files
        return true;
    }
    // The worker keeps the file's bytes in a new .conflict first when they are not ours (read
    // whole there, however large), then writes the script.
    const std::string path = script;
    const int mode = copyMode();
    // Where the disk's text goes when the script's folder takes no copy (or every name is taken).
    const std::string stateConflict =
        stateBase.empty()
            ? ""
            : stateBase.substr(0, stateBase.size() - std::string(".recovery").size()) + ".conflict";
    saving->batch = trackFiles.pushTask([path, text, keep, mode, stateConflict, outcomeOf]() -> std::string {
        std::string why;
        if (keep) {
            std::string bytes;
            ReadOutcome found = ReadOutcome::READ;
            if (!readWholeFile(path, bytes, why, MAX_KEPT_BYTES, &found)) {
                if (found != ReadOutcome::ABSENT) {
                    return path + " cannot be read (" + why + "), so a save would lose it";
                }
            } else if (!writeNewFile(path + ".conflict", bytes, outcomeOf->kept, why, mode)) {
                std::string stateError;
                if (stateConflict.empty() || !makeUserStateFolder(folderOf(stateConflict), stateError) ||
                    !writeNewFile(stateConflict, bytes, outcomeOf->kept, stateError, mode)) {
                    return why + (stateConflict.empty()
                                      ? ""
                                      : ", nor under " + folderOf(stateConflict) + " (" + stateError + ")");
                }
            }
        }
        if (!writeFileAtomically(path, text, why)) {
            return why;
        }
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            outcomeOf->identity = Identity{static_cast<unsigned long long>(st.st_dev),
                                           static_cast<unsigned long long>(st.st_ino),
                                           static_cast<unsigned long long>(st.st_size), mtimeNsOf(st), true};
        }
        return "";
    });
    message = "saving " + script;
    return true;
}

void ScriptFile::saveDone(const std::string& error) {
    const PendingSave done = std::move(*saving);
    saving.reset();
    if (!error.empty()) {
        saveError = error;
        message = "not saved: " + error;
        if (isModified()) {
            // Kept now rather than after the usual rest: the save was the place they were meant for.
            std::string recoveryProblem;
            message += writeRecovery(recoveryProblem) ? "; the edits stay unsaved, kept in " + recoveryName
                                                      : "; the edits stay unsaved (" + recoveryProblem + ")";
        }
        say(message, "");
        return;
    }
    savedText = done.text;
    diskHash = hashOf(done.text);
    diskKnown = true;
    diskIdentity = done.outcome->identity;
    doc.markSavedAt(done.revision);
    conflict = false;
    conflictReason.clear();
    keepDiskFirst = false;
    saveError.clear();
    if (!isModified()) {
        removeRecovery();
    } else if (!loadedRecovery.empty()) {
        unlink(loadedRecovery.c_str()); // its edits are in the script now, the newer ones in ours
        loadedRecovery.clear();
    }
    std::set<std::string> named;
    for (const ScriptTrack& t : done.tracks) {
        named.insert(t.name);
    }
    queueTrackFiles(done.tracks, named, true);
    const std::string& kept = done.outcome->kept;
    message = "saved " + script + (kept.empty() ? "" : "; the text it had on disk is kept in " + kept);
    say("", message);
}

bool ScriptFile::takeDisk() {
    std::string text, error;
    if (!readWholeFile(script, text, error, MAX_SCRIPT_BYTES)) {
        message = "cannot take " + script + ": " + error;
        say(message, "");
        return false;
    }
    const bool hadEdits = isModified();
    std::vector<std::string> problems;
    if (loaded && text != doc.text() && !doc.replaceText(text, problems)) {
        message = "cannot take " + script + ": " + (problems.empty() ? "it does not parse" : problems[0]);
        say(message, "");
        return false;
    }
    if (!loaded && !doc.load(text, script, problems)) {
        message = "cannot take " + script + ": " + (problems.empty() ? "it does not parse" : problems[0]);
        say(message, "");
        return false;
    }
    loaded = true;
    doc.markSaved();
    keepDiskFirst = false;
    savedText = text;
    diskHash = hashOf(text);
    diskKnown = true;
    diskIdentity = identityNow();
    conflict = false;
    conflictReason.clear();
    applyScript(true);
    message = "took " + script + " from disk" + (hadEdits ? " (Ctrl+Z brings the window's edits back)" : "");
    say("", message);
    return true;
}

bool ScriptFile::keepForQuit() {
    settle();
    if (!isModified()) {
        removeOwnRecovery();
        return true;
    }
    // Said only when it is so: the file may have been removed or changed since it was written.
    std::string onDisk, error;
    if (doc.getRevision() == recoveryRevision &&
        !(readWholeFile(recoveryName, onDisk, error, MAX_SCRIPT_BYTES) && onDisk == doc.text())) {
        recoveryRevision = -1;
    }
    if (doc.getRevision() == recoveryRevision || writeRecovery(error)) {
        say("", "unsaved edits kept in " + recoveryName + ": the next velkra --edit offers to load them");
        return true;
    }
    recoveryError = error;
    message = "the edits cannot be kept: " + (saveError.empty() ? script + " is not saved" : saveError) +
              ", and " + error + ". Ctrl+S tries again; Escape again within 3 s quits and loses them";
    say(message, "");
    return false;
}

std::string ScriptFile::lostText() const {
    if (!isModified()) {
        return "";
    }
    // The part between the lines both texts share at the start and at the end: exactly what
    // differs from the script as last read or saved.
    std::vector<std::string> before = linesOf(savedText), after = linesOf(doc.text());
    size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) {
        head++;
    }
    size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        tail++;
    }
    std::string out = "unsaved edits lost: lines " + std::to_string(head + 1) + "-" +
                      std::to_string(after.size() - tail) + " of the edited " + script + " were:\n";
    for (size_t i = head; i < after.size() - tail; i++) {
        out += "  + " + after[i] + "\n";
    }
    out += "in place of lines " + std::to_string(head + 1) + "-" + std::to_string(before.size() - tail) +
           " on disk:\n";
    for (size_t i = head; i < before.size() - tail; i++) {
        out += "  - " + before[i] + "\n";
    }
    return out;
}

std::string ScriptFile::statusLine() const {
    std::vector<std::string> lines;
    if (isModified()) {
        lines.push_back("unsaved changes (Ctrl+S saves" +
                        (recoveryName.empty() ? "" : "; kept in " + recoveryName) + ")");
    }
    if (conflict) {
        if (conflictReason.empty() || conflictKeepable) {
            lines.push_back(
                script +
                (conflictReason.empty() ? " changed on disk" : " cannot be read: " + conflictReason) +
                ": Ctrl+R takes the file, Ctrl+S keeps the edits (the file's go to a numbered " + script +
                ".conflict)");
        } else {
            lines.push_back(script + " cannot be read: " + conflictReason +
                            ": Ctrl+S saves once it is a readable file again or gone (move it away)");
        }
    }
    if (!announced.empty()) {
        lines.push_back(announced.front() + " holds unsaved edits of an earlier session: Ctrl+O loads them");
    }
    if (!saveError.empty()) {
        lines.push_back("not saved: " + saveError);
    }
    if (!recoveryError.empty()) {
        lines.push_back("no recovery file: " + recoveryError);
    }
    if (!unwrittenFiles.empty()) {
        lines.push_back(std::to_string(unwrittenFiles.size()) + " track " +
                        (unwrittenFiles.size() == 1 ? "file" : "files") + " not written (" +
                        unwrittenFiles.begin()->second + "): Ctrl+S writes them again");
    }
    std::string out;
    for (const std::string& l : lines) {
        out += (out.empty() ? "" : "\n") + l;
    }
    return out;
}

std::vector<std::string> ScriptFile::watchedFolders() const {
    std::vector<std::string> folders{folderOf(script)};
    char* real = realpath(script.c_str(), nullptr);
    if (real != nullptr) {
        struct stat st;
        if (lstat(script.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            folders.push_back(folderOf(real));
        }
        std::free(real);
    }
    return folders;
}

bool ScriptFile::isScriptPath(const std::string& changedPath) const {
    const std::string direct = folderOf(script) + "/" + fileNameOf(script);
    if (changedPath == direct) {
        return true;
    }
    char* real = realpath(script.c_str(), nullptr);
    bool hit = false;
    if (real != nullptr) {
        const std::string r = real;
        hit = changedPath == folderOf(r) + "/" + fileNameOf(r);
        std::free(real);
    }
    return hit;
}
