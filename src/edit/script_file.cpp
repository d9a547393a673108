#include "script_file.h"

#include "file_reader.h"
#include "file_writer.h"
#include "path_names.h"
#include "state_folder.h"
#include "track_files.h"
#include "track_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

bool sameKeys(const std::vector<track_key>& a, const std::vector<track_key>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        // Bit for bit: a value retyped from 0.0 to -0.0 is a change the track file must see.
        if (a[i].row != b[i].row || a[i].type != b[i].type ||
            std::memcmp(&a[i].value, &b[i].value, sizeof(float)) != 0) {
            return false;
        }
    }
    return true;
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

long long mtimeNsOf(const struct stat& st) {
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// More recovery files than this are told in one line with their count.
constexpr size_t TOLD_ONE_BY_ONE = 3;

// The recovery files of a script in one folder: "base" and "base.N".
void findRecoveryFiles(const std::string& folder, const std::string& base, bool bareNames,
                       std::vector<std::pair<long long, std::string>>& found) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, base.size(), base) != 0) {
            continue;
        }
        const std::string tail = name.substr(base.size());
        const bool numbered =
            tail.size() > 1 && tail[0] == '.' && tail.find_first_not_of("0123456789", 1) == std::string::npos;
        if (!tail.empty() && !numbered) {
            continue;
        }
        const std::string path = bareNames ? name : folder + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found.emplace_back(mtimeNsOf(st), path);
        }
    }
    closedir(dir);
}

// A temporary file the atomic writer leaves only when its process was killed mid-write: ".NAME.
// <eight letters or digits>.part", for the script, its copies and the track files.
bool isLeftOverPart(const std::string& entry, const std::string& script) {
    const size_t tagAt = entry.size() >= 16 ? entry.size() - 13 : 0;
    if (tagAt < 2 || entry[0] != '.' || entry.compare(entry.size() - 5, 5, ".part") != 0 || entry[tagAt - 1] != '.') {
        return false;
    }
    for (size_t i = tagAt; i < tagAt + 8; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) {
            return false;
        }
    }
    const std::string name = entry.substr(1, tagAt - 2);
    const bool trackFile = name.compare(0, 5, "sync_") == 0 && name.size() > 11 &&
                           name.compare(name.size() - 6, 6, ".track") == 0;
    return trackFile || name.compare(0, script.size(), script) == 0;
}

// A writer older than this is not at work any more: its temporary file is a leftover.
constexpr long long LEFT_OVER_NS = 60LL * 1000000000LL;

// A parse problem names the file it came from: the document calls every text by the script's name.
std::string naming(const std::string& problem, const std::string& script, const std::string& file) {
    return problem.compare(0, script.size() + 1, script + ":") == 0 ? file + problem.substr(script.size())
                                                                      : problem;
}

// Writes a recovery copy: over `current` when this session has one, else under a new numbered name
// beside the script, else (that folder taking nothing) under the user's state folder. Any thread.
std::string writeRecoveryCopy(const std::string& text, const std::string& current, const std::string& beside,
                              const std::string& stateBase, int mode, std::string& name) {
    std::string error;
    if (current.empty() ? writeNewFile(beside, text, name, error, mode)
                        : (name = current, writeFileAtomically(current, text, error))) {
        return "";
    }
    if (stateBase.empty() || current.rfind(folderOf(stateBase) + "/", 0) == 0) {
        return error;
    }
    std::string stateError;
    if (!makeUserStateFolder(folderOf(stateBase), stateError) ||
        !writeNewFile(stateBase, text, name, stateError, mode)) {
        return error + ", nor under " + folderOf(stateBase) + " (" + stateError + ")";
    }
    if (!current.empty()) {
        unlink(current.c_str()); // older edits of this session: the new copy holds them all
    }
    return "";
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
    removeLeftOvers();
    diskChanged();
    // Recovery files an earlier session left, beside the script and under the state folder: every
    // one whose text is not the script's is announced, newest first, whatever the times say (the
    // script may have been touched after a crash); none is applied or written over unless asked.
    std::vector<std::pair<long long, std::string>> found;
    findRecoveryFiles(folderOf(script), fileNameOf(script) + ".recovery", script.find('/') == std::string::npos,
                      found);
    if (!stateBase.empty()) {
        findRecoveryFiles(folderOf(stateBase), fileNameOf(stateBase), false, found);
    }
    std::sort(found.rbegin(), found.rend());
    struct stat scriptStat;
    const bool scriptThere = stat(script.c_str(), &scriptStat) == 0;
    std::string onDisk, error;
    const bool scriptRead = readWholeFile(script, onDisk, error, MAX_SCRIPT_BYTES);
    for (const auto& f : found) {
        std::string text;
        if (scriptRead && readWholeFile(f.second, text, error, MAX_SCRIPT_BYTES) && text == onDisk) {
            continue; // nothing in it that the script lacks
        }
        announced.push_back(f.second);
        if (scriptThere && mtimeNsOf(scriptStat) > f.first) {
            olderThanScript.insert(f.second);
        }
    }
    if (announced.size() > TOLD_ONE_BY_ONE) {
        std::cerr << "velkra: " << announced.size() << " recovery files hold unsaved edits of earlier sessions of "
                  << script << " (newest " << announced.front() << ", oldest " << announced.back()
                  << "): Ctrl+O loads them one at a time, newest first (nothing is applied until then)\n";
        return;
    }
    for (const std::string& name : announced) {
        std::cerr << "velkra: " << name << " holds unsaved edits of an earlier session"
                  << (olderThanScript.count(name) ? " (" + script + " changed after it was written)" : "")
                  << ": Ctrl+O loads them into the editor (nothing is applied until then)\n";
    }
}

void ScriptFile::removeLeftOvers() {
    // A session killed while it wrote leaves its hidden temporary files; nothing else will.
    const std::string folder = folderOf(script);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    struct timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    const long long nowNs = static_cast<long long>(wall.tv_sec) * 1000000000LL + wall.tv_nsec;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string path = inFolder(folder, entry->d_name);
        struct stat st;
        if (isLeftOverPart(entry->d_name, fileNameOf(script)) && lstat(path.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode) && nowNs - mtimeNsOf(st) > LEFT_OVER_NS && unlink(path.c_str()) == 0) {
            removed++;
        }
    }
    closedir(dir);
    if (removed > 0) {
        std::cerr << "velkra: removed " << removed << " temporary " << (removed == 1 ? "file" : "files")
                  << " a killed session left in " << folder << '\n';
    }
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
            what = "; the window's script is kept (Ctrl+S saves it, the file's bytes go to a numbered " + script +
                   ".conflict first)";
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

void ScriptFile::applyScript(bool toDisk) {
    appliedRevision = doc.getRevision();
    const std::set<std::string> named = applyTracks();
    applySections();
    if (toDisk) {
        queueTrackFiles(doc.tracks(), named, false);
    }
}

std::set<std::string> ScriptFile::applyTracks() {
    std::set<std::string> named;
    const std::vector<track_key> none;
    for (const ScriptTrack& t : doc.tracks()) {
        named.insert(t.name);
        // A silenced track plays as one that lost every key: the demo's own neutral value.
        const std::vector<track_key>& heard = silenced.count(t.name) ? none : t.keys;
        const auto known = demoKeys.find(t.name);
        if (known != demoKeys.end() && sameKeys(known->second, heard)) {
            continue;
        }
        // A track the demo never asked for takes its keys from its file when it does: not cached.
        if (target.setTrackKeys && target.setTrackKeys(t.name, heard) != 0) {
            demoKeys[t.name] = heard;
        }
    }
    // A track gone from the script plays its neutral value, as one without keys does.
    for (auto at = demoKeys.begin(); at != demoKeys.end();) {
        if (named.count(at->first) == 0) {
            if (target.setTrackKeys) {
                target.setTrackKeys(at->first, {});
            }
            at = demoKeys.erase(at);
        } else {
            ++at;
        }
    }
    return named;
}

void ScriptFile::applySections() {
    std::vector<ScriptSection> sections = doc.sections();
    std::stable_sort(sections.begin(), sections.end(),
                     [](const ScriptSection& a, const ScriptSection& b) { return a.row < b.row; });
    const auto sameSection = [](const ScriptSection& a, const ScriptSection& b) {
        return a.row == b.row && a.name == b.name;
    };
    if (!sectionsApplied || sections.size() != appliedSections.size() ||
        !std::equal(sections.begin(), sections.end(), appliedSections.begin(), sameSection)) {
        if (target.setSections) {
            target.setSections(sections);
        }
        appliedSections = sections;
        sectionsApplied = true;
    }
}

void ScriptFile::queueTrackFiles(const std::vector<ScriptTrack>& tracks, const std::set<std::string>& named,
                                 bool every) {
    // The track files of a script on disk: what changed since this session last wrote it, or on a
    // save every one, so that a file deleted or damaged meanwhile is whole again (the worker leaves
    // alone a file that already holds the bytes).
    std::vector<TrackFileQueue::Job> jobs;
    std::vector<std::pair<std::string, std::string>> files;
    size_t keyCount = 0;
    const std::string prefix = trackFolder.empty() || trackFolder == "." ? "" : trackFolder + "/";
    for (const ScriptTrack& t : tracks) {
        keyCount += t.keys.size();
        const auto known = fileKeys.find(t.name);
        if (!every && known != fileKeys.end() && sameKeys(known->second, t.keys)) {
            continue;
        }
        const std::string path = prefix + trackFileNameFor(t.name);
        // A file that is not there yet is this session's: it may go again when the script drops the
        // track (a half-written name seen while an editor saved). Files made otherwise always stay.
        struct stat st;
        if (known == fileKeys.end() && ownFiles.count(t.name) == 0 && lstat(path.c_str(), &st) != 0 &&
            errno == ENOENT) {
            ownFiles.insert(t.name);
        }
        jobs.push_back(TrackFileQueue::Job{path, encodeTrackFile(t.keys), false});
        files.emplace_back(path, t.name);
        fileKeys[t.name] = t.keys;
    }
    for (auto at = fileKeys.begin(); at != fileKeys.end();) {
        at = named.count(at->first) == 0 ? fileKeys.erase(at) : std::next(at);
    }
    for (auto at = ownFiles.begin(); at != ownFiles.end();) {
        if (named.count(*at) == 0) {
            jobs.push_back(TrackFileQueue::Job{prefix + trackFileNameFor(*at), "", true});
            files.emplace_back(jobs.back().path, "");
            at = ownFiles.erase(at);
        } else {
            ++at;
        }
    }
    const int id = trackFiles.push(std::move(jobs));
    batches.push_back(Batch{id,
                            script + ": " + std::to_string(tracks.size()) + " tracks, " +
                                std::to_string(keyCount) + " keys",
                            std::move(files)});
}

void ScriptFile::reapply() {
    demoKeys.clear();
    sectionsApplied = false;
    if (loaded) {
        applyScript(false);
    }
}

void ScriptFile::setSilenced(const std::set<std::string>& names) {
    if (names == silenced) {
        return;
    }
    silenced = names;
    if (loaded) {
        applyScript(false);
    }
}

void ScriptFile::waitForTrackFiles() {
    trackFiles.waitIdle();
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

void ScriptFile::trackFilesDone(const Batch& batch, const TrackFileQueue::BatchResult& done) {
    // A file counts as written only once its write succeeded: a failed one is shown until a later
    // batch writes it, and its keys are forgotten so that the next apply queues it again.
    std::map<std::string, std::string> failed(done.failed.begin(), done.failed.end());
    for (const auto& [path, track] : batch.files) {
        const auto why = failed.find(path);
        if (why == failed.end()) {
            unwrittenFiles.erase(path);
            continue;
        }
        unwrittenFiles[path] = why->second;
        if (!track.empty()) {
            fileKeys.erase(track);
        }
    }
}

void ScriptFile::queueRecovery() {
    auto name = std::make_shared<std::string>();
    const int revision = doc.getRevision();
    const std::string text = doc.text(), current = recoveryName, beside = script + ".recovery", state = stateBase;
    const int mode = copyMode();
    const int batch = trackFiles.pushTask(
        [=] { return writeRecoveryCopy(text, current, beside, state, mode, *name); });
    recovering = PendingRecovery{batch, revision, name};
}

void ScriptFile::recoveryWritten(int revision, const std::string& name) {
    if (recoveryName != name && name.rfind(folderOf(stateBase) + "/", 0) == 0 && !stateBase.empty()) {
        say("", folderOf(script) + " takes no new file: the unsaved edits are kept in " + name);
    }
    recoveryName = name;
    recoveryRevision = revision;
    if (revision == doc.getRevision()) {
        unwritten = false;
    }
    recoveryError.clear();
}

bool ScriptFile::writeRecovery(std::string& error) {
    std::string name;
    error = writeRecoveryCopy(doc.text(), recoveryName, script + ".recovery", stateBase, copyMode(), name);
    if (!error.empty()) {
        return false;
    }
    recoveryWritten(doc.getRevision(), name);
    return true;
}

void ScriptFile::removeOwnRecovery() {
    if (!recoveryName.empty()) {
        unlink(recoveryName.c_str());
        recoveryName.clear();
    }
    recoveryRevision = -1;
    recoveryError.clear();
    unwritten = false;
}

void ScriptFile::removeRecovery() {
    removeOwnRecovery();
    if (!loadedRecovery.empty()) {
        unlink(loadedRecovery.c_str());
        loadedRecovery.clear();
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
    const bool ours = !keepDiskFirst && readable && ((diskKnown && hashOf(onDisk) == diskHash) || onDisk == text);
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
        stateBase.empty() ? "" : stateBase.substr(0, stateBase.size() - std::string(".recovery").size()) + ".conflict";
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
                    return why + (stateConflict.empty() ? "" : ", nor under " + folderOf(stateConflict) + " (" +
                                                                    stateError + ")");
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

bool ScriptFile::loadRecovery() {
    if (announced.empty()) {
        message = "no recovery file to load";
        return false;
    }
    // Taken off the list whatever happens: one that cannot load must not stand before the others.
    const std::string name = announced.front();
    announced.erase(announced.begin());
    const std::string next = announced.empty() ? "" : " (Ctrl+O tries " + announced.front() + ")";
    std::string text, error;
    std::vector<std::string> problems;
    if (!readWholeFile(name, text, error, MAX_SCRIPT_BYTES)) {
        message = "cannot load " + name + ": " + error + next;
        say(message, "");
        return false;
    }
    const int revision = doc.getRevision();
    if (!doc.replaceText(text, problems) && !(problems.empty() && loaded)) {
        message = "cannot load " + name + ": " +
                  (problems.empty() ? "it does not parse" : naming(problems[0], script, name)) + next;
        say(message, "");
        return false;
    }
    if (!loaded) {
        loaded = true; // loaded from the recovery file: nothing of it is saved
    }
    loadedRecovery = name;
    if (doc.getRevision() == revision) {
        message = name + " holds the script as it is: nothing to load";
    } else if (olderThanScript.count(name)) {
        // Its edits were made on an older script: the save must not drop what changed since.
        keepDiskFirst = true;
        conflict = true;
        conflictReason.clear();
        message = "loaded " + name + " as unsaved edits; " + script +
                  " changed after it was written, so Ctrl+S keeps the script's text in a numbered " + script +
                  ".conflict first (Ctrl+Z undoes the load)";
    } else {
        message = "loaded " + name + " as unsaved edits (Ctrl+S saves them, Ctrl+Z undoes)";
    }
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
            lines.push_back(script +
                            (conflictReason.empty() ? " changed on disk" : " cannot be read: " + conflictReason) +
                            ": Ctrl+R takes the file, Ctrl+S keeps the edits (the file's go to a numbered " +
                            script + ".conflict)");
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
