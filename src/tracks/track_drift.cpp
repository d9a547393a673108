/*
 * Finds where a folder's binary track files no longer match the script they come from.
 * compareScriptWithFiles parses the script, lists the folder, checks the file of each script
 * track, then looks for files that no track claims. scriptDriftWarnings runs it on one fixed
 * script name and turns missing and differing tracks into text; orphans are collected but give no
 * warning there.
 */
#include "track_drift.h"

#include "device.h"
#include "file_reader.h"
#include "path_names.h"
#include "track_files.h"
#include "track_script.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>

namespace {

// Keys are compared index by index, so the same keys in another order count as different.
bool sameKeys(const std::vector<track_key>& a, const std::vector<track_key>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        // Values by their bits: -0 and 0 are different keys in a file.
        if (a[i].row != b[i].row || a[i].type != b[i].type ||
            std::memcmp(&a[i].value, &b[i].value, sizeof a[i].value) != 0)
            return false;
    }
    return true;
}

// Nanoseconds decide only when the seconds are equal, and equal times do not count as later.
bool modifiedAfter(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                                : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names)
        s += (s.empty() ? "" : ", ") + n;
    return s;
}

} // namespace

bool listTrackFiles(const std::string& dir, std::vector<std::string>& names, std::string& problem) {
    names.clear();
    DIR* d = opendir(dir.c_str());
    if (!d) {
        problem = "cannot open folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        // 11 is the length of prefix and suffix together, so "sync_.track" with nothing between
        // them still passes.
        if (n.size() >= 11 && n.compare(0, 5, "sync_") == 0 && n.compare(n.size() - 6, 6, ".track") == 0)
            names.push_back(n);
    }
    closedir(d);
    // readdir promises no order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return true;
}

// drift is reset first, and each return of false comes before the loops that fill it, so a failed
// comparison leaves it empty.
bool compareScriptWithFiles(const std::string& scriptPath, const std::string& dir, TrackDrift& drift,
                            std::string& problem, std::vector<std::string>& scriptErrors) {
    drift = TrackDrift();
    scriptErrors.clear();
    std::string text, error;
    if (!readWholeFile(scriptPath, text, error, MAX_SCRIPT_BYTES)) {
        problem = "cannot read " + scriptPath + ": " + error;
        return false;
    }
    std::vector<ScriptTrack> tracks;
    if (!parseScript(text, scriptPath, tracks, scriptErrors)) {
        problem = scriptPath + " has errors";
        return false;
    }
    std::vector<std::string> files;
    if (!listTrackFiles(dir, files, problem))
        return false;
    struct stat scriptStat;
    const bool scriptDated = stat(scriptPath.c_str(), &scriptStat) == 0;
    std::set<std::string> named;
    for (const ScriptTrack& track : tracks) {
        const std::string fileName = sync_track_path("sync", track.name.c_str());
        // Noted before the file is read, so that a file which is there but cannot be read is
        // reported as missing and not as an orphan too.
        named.insert(fileName);
        const std::string path = inFolder(dir, fileName);
        std::string bytes;
        if (!readWholeFile(path, bytes, error, SYNC_MAX_TRACK_BYTES)) {
            drift.missing.push_back(track.name);
            continue;
        }
        const TrackFileReport report = inspectTrackFile(bytes);
        // A reported problem is enough by itself: a file with stray bytes after its last key
        // differs even when its keys match.
        if (!report.problems.empty() || !sameKeys(report.keys, track.keys))
            drift.differing.push_back(track.name);
        // One file older than the script sets the flag for the whole folder. Missing files never
        // get here, and a failed stat leaves the flag as it is.
        struct stat fileStat;
        if (scriptDated && stat(path.c_str(), &fileStat) == 0 && modifiedAfter(scriptStat, fileStat))
            drift.scriptNewer = true;
    }
    for (const std::string& f : files) {
        if (!named.count(f))
            drift.orphans.push_back(f);
    }
    return true;
}

std::vector<std::string> scriptDriftWarnings(const std::string& dataDir) {
    const std::string script = inFolder(dataDir, "demo.tracks");
    struct stat st;
    if (stat(script.c_str(), &st) != 0)
        return {};
    TrackDrift drift;
    std::string problem;
    std::vector<std::string> errors;
    const std::string rebuild = "velkra-tracks build " + script;
    // A failed comparison gives this single warning. The script's detailed errors are not passed
    // on; the build command named in the text shows them.
    if (!compareScriptWithFiles(script, dataDir, drift, problem, errors))
        return {"warning: " + problem + ", so the track files are not its build (" + rebuild + " shows why)"};
    std::vector<std::string> warnings;
    const std::string when = drift.scriptNewer ? " (the script is newer)" : "";
    if (!drift.missing.empty())
        warnings.push_back("warning: " + script + " has tracks with no file: " + joined(drift.missing) +
                           when + "; run " + rebuild);
    if (!drift.differing.empty())
        warnings.push_back("warning: " + script + " differs from its track files in: " +
                           joined(drift.differing) + when + "; run " + rebuild);
    return warnings;
}
