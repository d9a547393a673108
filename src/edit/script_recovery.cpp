/*
 * Finds, announces, writes, loads and removes the recovery copies of a script, and clears
 * temporary files of killed sessions. Free functions do the disk work from their arguments alone,
 * which lets queueRecovery run writeRecoveryCopy as a task while the document changes on. The
 * ScriptFile members keep the state: recoveryName is this session's own copy, loadedRecovery the
 * earlier session's file last loaded, and announced the list loadRecovery takes from the front. A
 * finished write counts only once recoveryWritten has recorded its name and revision.
 */
#include "script_recovery.h"

#include "file_reader.h"
#include "file_writer.h"
#include "path_names.h"
#include "script_file.h"
#include "state_folder.h"
#include "track_script.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <dirent.h>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More recovery files than this are told in one line with their count.
constexpr size_t TOLD_ONE_BY_ONE = 3;

// The recovery files of a script in one folder: "base" and "base.N", with their times.
void findInFolder(const std::string& folder, const std::string& base, bool bareNames,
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
        // With base "a.recovery", the tails "" and ".12" pass, while "." and ".1x" do not.
        const bool numbered =
            tail.size() > 1 && tail[0] == '.' && tail.find_first_not_of("0123456789", 1) == std::string::npos;
        if (!tail.empty() && !numbered) {
            continue;
        }
        // A script named without a slash gets recovery names without one, which resolve in the
        // working directory as the script does.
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
    // The fixed end, a dot, eight characters and ".part", is 14 long, so the tag starts 13 from
    // the end. ".a.vel.Ab12Cd34.part" has 20 characters: tagAt is 7 and the name is "a.vel". Under
    // 16 characters no name fits, and the 0 fails the next test.
    const size_t tagAt = entry.size() >= 16 ? entry.size() - 13 : 0;
    if (tagAt < 2 || entry[0] != '.' || entry.compare(entry.size() - 5, 5, ".part") != 0 ||
        entry[tagAt - 1] != '.') {
        return false;
    }
    for (size_t i = tagAt; i < tagAt + 8; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) {
            return false;
        }
    }
    const std::string name = entry.substr(1, tagAt - 2);
    // "sync_" and ".track" make 11 characters, so a longer name has something between them.
    const bool trackFile = name.compare(0, 5, "sync_") == 0 && name.size() > 11 &&
                           name.compare(name.size() - 6, 6, ".track") == 0;
    // A prefix match, so that temporary files of copies such as "a.vel.recovery.2" are caught
    // along with the script's own.
    return trackFile || name.compare(0, script.size(), script) == 0;
}

// A writer older than this is not at work any more: its temporary file is a leftover.
constexpr long long LEFT_OVER_NS = 60LL * 1000000000LL;

// A parse problem names the file it came from: the document calls every text by the script's name.
std::string naming(const std::string& problem, const std::string& script, const std::string& file) {
    // For script "a.vel" and file "a.vel.recovery", "a.vel:12: bad" becomes "a.vel.recovery:12:
    // bad"; the colon stays because only the script's name is cut.
    return problem.compare(0, script.size() + 1, script + ":") == 0 ? file + problem.substr(script.size())
                                                                    : problem;
}

} // namespace

long long mtimeNsOf(const struct stat& st) {
    // Widened before multiplying, so that the product is 64-bit whatever the width of time_t.
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

std::vector<std::string> findRecoveryFiles(const std::string& script, const std::string& stateBase,
                                           std::set<std::string>& olderThanScript) {
    std::vector<std::pair<long long, std::string>> found;
    findInFolder(folderOf(script), fileNameOf(script) + ".recovery", script.find('/') == std::string::npos,
                 found);
    if (!stateBase.empty()) {
        findInFolder(folderOf(stateBase), fileNameOf(stateBase), false, found);
    }
    // Sorting through reverse iterators puts the largest time first; equal times fall back to the
    // path, in descending order.
    std::sort(found.rbegin(), found.rend());
    struct stat scriptStat;
    const bool scriptThere = stat(script.c_str(), &scriptStat) == 0;
    std::string onDisk, error;
    const bool scriptRead = readWholeFile(script, onDisk, error, MAX_SCRIPT_BYTES);
    std::vector<std::string> announced;
    for (const auto& f : found) {
        std::string text;
        // A file is dropped only when both texts were read and are equal. If either cannot be
        // read, it stays announced rather than being hidden unseen.
        if (scriptRead && readWholeFile(f.second, text, error, MAX_SCRIPT_BYTES) && text == onDisk) {
            continue; // nothing in it that the script lacks
        }
        announced.push_back(f.second);
        // Equal times do not count as older. The set is only added to, so the caller passes it in
        // empty.
        if (scriptThere && mtimeNsOf(scriptStat) > f.first) {
            olderThanScript.insert(f.second);
        }
    }
    return announced;
}

void announceRecoveryFiles(const std::string& script, const std::vector<std::string>& announced,
                           const std::set<std::string>& olderThanScript) {
    if (announced.size() > TOLD_ONE_BY_ONE) {
        std::cerr << "velkra: " << announced.size()
                  << " recovery files hold unsaved edits of earlier sessions of " << script << " (newest "
                  << announced.front() << ", oldest " << announced.back()
                  << "): Ctrl+O loads them one at a time, newest first (nothing is applied until then)\n";
        return;
    }
    for (const std::string& name : announced) {
        std::cerr << "velkra: " << name << " holds unsaved edits of an earlier session"
                  << (olderThanScript.count(name) ? " (" + script + " changed after it was written)" : "")
                  << ": Ctrl+O loads them into the editor (nothing is applied until then)\n";
    }
}

std::string writeRecoveryCopy(const std::string& text, const std::string& current, const std::string& beside,
                              const std::string& stateBase, int mode, std::string& name) {
    std::string error;
    // The comma expression sets name before the write is tried, so after an error name does not
    // prove that a copy exists there.
    if (current.empty() ? writeNewFile(beside, text, name, error, mode)
                        : (name = current, writeFileAtomically(current, text, error))) {
        return "";
    }
    // When the session's copy already lies in the state folder, a second try there has nothing new
    // to offer, and the first error stands.
    if (stateBase.empty() || current.rfind(folderOf(stateBase) + "/", 0) == 0) {
        return error;
    }
    std::string stateError;
    if (!makeUserStateFolder(folderOf(stateBase), stateError) ||
        !writeNewFile(stateBase, text, name, stateError, mode)) {
        return error + ", nor under " + folderOf(stateBase) + " (" + stateError + ")";
    }
    // Deleted only after the new copy is written, so a failure on the way leaves the older copy in
    // place.
    if (!current.empty()) {
        unlink(current.c_str()); // older edits of this session: the new copy holds them all
    }
    return "";
}

void removeLeftOvers(const std::string& script) {
    // A session killed while it wrote leaves its hidden temporary files; nothing else will.
    const std::string folder = folderOf(script);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    struct timespec wall;
    // File times are wall-clock times, so the age needs the real-time clock and not a monotonic
    // one.
    clock_gettime(CLOCK_REALTIME, &wall);
    const long long nowNs = static_cast<long long>(wall.tv_sec) * 1000000000LL + wall.tv_nsec;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string path = inFolder(folder, entry->d_name);
        struct stat st;
        // lstat with the regular-file test passes over symbolic links. A file dated in the future
        // has a negative age and stays. The count grows only when unlink succeeded.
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

void ScriptFile::queueRecovery() {
    // The task writes the chosen name into this shared string, and the pending record holds it
    // too, so it outlives whichever side ends first.
    auto name = std::make_shared<std::string>();
    const int revision = doc.getRevision();
    // Members are copied into locals, since the task captures by value and must not read them
    // while the main thread changes them.
    const std::string text = doc.text(), current = recoveryName, beside = script + ".recovery",
                      state = stateBase;
    const int mode = copyMode();
    const int batch =
        trackFiles.pushTask([=] { return writeRecoveryCopy(text, current, beside, state, mode, *name); });
    recovering = PendingRecovery{batch, revision, name};
}

void ScriptFile::recoveryWritten(int revision, const std::string& name) {
    // Said only when the name changes to one in the state folder, so later writes over the same
    // copy stay quiet.
    if (recoveryName != name && name.rfind(folderOf(stateBase) + "/", 0) == 0 && !stateBase.empty()) {
        say("", folderOf(script) + " takes no new file: the unsaved edits are kept in " + name);
    }
    recoveryName = name;
    recoveryRevision = revision;
    // Edits may have come in during the write: if revision 7 was written and the document is at 8,
    // the copy is recorded but unwritten stays set.
    if (revision == doc.getRevision()) {
        unwritten = false;
    }
    recoveryError.clear();
}

bool ScriptFile::writeRecovery(std::string& error) {
    std::string name;
    // The same writer as the queued path, but run at once; name is a local, so a failure leaves
    // recoveryName on the last good copy.
    error = writeRecoveryCopy(doc.text(), recoveryName, script + ".recovery", stateBase, copyMode(), name);
    if (!error.empty()) {
        return false;
    }
    recoveryWritten(doc.getRevision(), name);
    return true;
}

// Forgets the copy along with its file, so the next recovery write picks a new name instead of
// writing over this one.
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
    // loadRecovery leaves the loaded file on disk, because its edits are then only in memory; it
    // goes here, with the session's own copy.
    if (!loadedRecovery.empty()) {
        unlink(loadedRecovery.c_str());
        loadedRecovery.clear();
    }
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
    // A false result without problems is accepted when a script is loaded, and the revision check
    // below then reports that nothing changed. With no script loaded it is a failure.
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
    // An unmoved revision means the text was already the document's, so no conflict is raised even
    // for a file older than the script.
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
