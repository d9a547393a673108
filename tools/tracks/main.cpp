// velkra-tracks: the command line over track scripts and track files (dump, build, check).
// Exit status 0 on success, 1 when a file is bad or cannot be read or written, 2 on a usage error.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "device.h"
#include "file_reader.h"
#include "path_names.h"
#include "track_drift.h"
#include "track_script.h"

namespace {

const char* const BAD_NAME = "name does not decode (track files are named sync_<encoded name>.track)";
// The demo reads track files up to the same size.
constexpr size_t MAX_TRACK_BYTES = SYNC_MAX_TRACK_BYTES;
const char* const USAGE = "usage: velkra-tracks [--data DIR] dump FILE... | build SCRIPT [--out DIR] [--prune] | "
                          "check [DIR] [--script FILE]";

int usageError(const std::string& problem) {
    std::fprintf(stderr, "velkra-tracks: %s; %s\n", problem.c_str(), USAGE);
    return 2;
}

std::string joinProblems(const std::vector<std::string>& problems) {
    std::string s;
    for (const std::string& p : problems)
        s += (s.empty() ? "" : "; ") + p;
    return s;
}

int dump(const std::vector<std::string>& files) {
    int status = 0;
    bool first = true;
    for (const std::string& path : files) {
        std::string bytes, error, name;
        if (!trackNameFromFileName(path, name)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), BAD_NAME);
            status = 1;
            continue;
        }
        if (!readWholeFile(path, bytes, error, MAX_TRACK_BYTES)) {
            std::fprintf(stderr, "%s: cannot read: %s\n", path.c_str(), error.c_str());
            status = 1;
            continue;
        }
        TrackFileReport report = inspectTrackFile(bytes);
        if (!report.problems.empty()) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), joinProblems(report.problems).c_str());
            status = 1;
            continue;
        }
        ScriptTrack track;
        track.name = name;
        track.keys = report.keys;
        std::printf("%s%s", first ? "" : "\n", writeScript({track}).c_str());
        first = false;
    }
    return status;
}

int build(const std::string& script, std::string outDir, bool prune) {
    std::string text, error;
    if (!readWholeFile(script, text, error, MAX_SCRIPT_BYTES)) {
        std::fprintf(stderr, "velkra-tracks: cannot read %s: %s\n", script.c_str(), error.c_str());
        return 1;
    }
    std::vector<ScriptTrack> tracks;
    std::vector<std::string> errors;
    if (!parseScript(text, script, tracks, errors)) {
        for (const std::string& e : errors)
            std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    if (outDir.empty()) {
        const size_t slash = script.rfind('/');
        outDir = slash == std::string::npos ? "." : slash == 0 ? "/" : script.substr(0, slash);
    }
    if (!saveTracks(tracks, outDir, error)) {
        std::fprintf(stderr, "velkra-tracks: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %zu track file%s into %s\n", tracks.size(), tracks.size() == 1 ? "" : "s", outDir.c_str());
    // Files of tracks the script no longer names are left alone unless asked: they may be a
    // renamed track's old file that the demo still reads. The files just written need no reading back.
    std::vector<std::string> files;
    if (!listTrackFiles(outDir, files, error)) {
        std::fprintf(stderr, "velkra-tracks: %s\n", error.c_str());
        return 1;
    }
    std::unordered_set<std::string> written;
    char path[SYNC_PATH_MAX];
    for (const ScriptTrack& t : tracks)
        written.insert(sync_track_path_into(path, "sync", t.name.c_str()));
    int status = 0;
    for (const std::string& orphan : files) {
        if (written.count(orphan))
            continue;
        const std::string path = inFolder(outDir, orphan);
        if (!prune) {
            std::fprintf(stderr, "warning: %s is not a track of %s (--prune removes it)\n", path.c_str(),
                         script.c_str());
        } else if (std::remove(path.c_str()) == 0) {
            std::printf("removed %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "velkra-tracks: cannot remove %s: %s\n", path.c_str(), std::strerror(errno));
            status = 1;
        }
    }
    return status;
}

int check(const std::string& dir, const std::string& script) {
    std::vector<std::string> names;
    std::string listProblem;
    if (!listTrackFiles(dir, names, listProblem)) {
        std::fprintf(stderr, "velkra-tracks: %s\n", listProblem.c_str());
        return 1;
    }

    int status = 0;
    for (const std::string& n : names) {
        const std::string path = dir == "." ? n : dir + (dir.back() == '/' ? "" : "/") + n;
        std::vector<std::string> problems;
        std::string name, bytes, error;
        if (!trackNameFromFileName(n, name))
            problems.push_back(BAD_NAME);
        if (!readWholeFile(path, bytes, error, MAX_TRACK_BYTES))
            problems.push_back("cannot read: " + error);
        else
            for (const std::string& p : inspectTrackFile(bytes).problems)
                problems.push_back(p);
        if (!problems.empty()) {
            std::printf("%s: %s\n", path.c_str(), joinProblems(problems).c_str());
            status = 1;
        }
    }
    if (script.empty())
        return status;
    TrackDrift drift;
    std::string problem;
    std::vector<std::string> scriptErrors;
    if (!compareScriptWithFiles(script, dir, drift, problem, scriptErrors)) {
        for (const std::string& e : scriptErrors)
            std::fprintf(stderr, "%s\n", e.c_str());
        std::fprintf(stderr, "velkra-tracks: %s\n", problem.c_str());
        return 1;
    }
    for (const std::string& name : drift.missing)
        std::printf("%s: track %s has no file %s\n", script.c_str(), name.c_str(),
                    inFolder(dir, sync_track_path("sync", name.c_str())).c_str());
    for (const std::string& name : drift.differing)
        std::printf("%s: differs from track %s of %s\n", inFolder(dir, sync_track_path("sync", name.c_str())).c_str(),
                    name.c_str(), script.c_str());
    for (const std::string& orphan : drift.orphans)
        std::printf("%s: no track of %s has this file\n", inFolder(dir, orphan).c_str(), script.c_str());
    if (!drift.missing.empty() || !drift.differing.empty() || !drift.orphans.empty())
        status = 1;
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // --data DIR, before the command: every path after it is taken in that folder.
    if (!args.empty() && (args[0] == "--data" || args[0].rfind("--data=", 0) == 0)) {
        std::string dir;
        if (args[0] == "--data") {
            if (args.size() < 2 || args[1].empty())
                return usageError("--data needs a folder");
            dir = args[1];
            args.erase(args.begin(), args.begin() + 2);
        } else {
            dir = args[0].substr(7);
            args.erase(args.begin());
        }
        if (chdir(dir.c_str()) != 0) {
            std::fprintf(stderr, "velkra-tracks: cannot use --data %s: %s\n", dir.c_str(), std::strerror(errno));
            return 2;
        }
    }
    if (args.empty())
        return usageError("no command");
    const std::string& command = args[0];
    if (command == "-h" || command == "--help" || command == "help") {
        std::printf("%s\n", USAGE);
        return 0;
    }

    if (command == "dump") {
        if (args.size() < 2)
            return usageError("dump needs at least one track file");
        return dump(std::vector<std::string>(args.begin() + 1, args.end()));
    }

    if (command == "build") {
        std::string script, outDir;
        bool outGiven = false;
        bool prune = false;
        for (size_t i = 1; i < args.size(); i++) {
            if (args[i] == "--prune") {
                prune = true;
            } else if (args[i] == "--out") {
                if (outGiven || i + 1 >= args.size() || args[i + 1].empty())
                    return usageError("--out needs one folder");
                outDir = args[++i];
                outGiven = true;
            } else if (args[i].size() > 1 && args[i][0] == '-') {
                return usageError("unknown option " + args[i]);
            } else if (script.empty()) {
                script = args[i];
            } else {
                return usageError("build takes one script");
            }
        }
        if (script.empty())
            return usageError("build needs a script");
        return build(script, outDir, prune);
    }

    if (command == "check") {
        std::string dir, script;
        bool scriptGiven = false;
        for (size_t i = 1; i < args.size(); i++) {
            if (args[i] == "--script") {
                if (scriptGiven || i + 1 >= args.size() || args[i + 1].empty())
                    return usageError("--script needs one script");
                script = args[++i];
                scriptGiven = true;
            } else if (args[i].size() > 1 && args[i][0] == '-') {
                return usageError("unknown option " + args[i]);
            } else if (dir.empty()) {
                dir = args[i];
            } else {
                return usageError("check takes at most one folder");
            }
        }
        if (dir.empty())
            dir = ".";
        if (!scriptGiven) {
            // The folder's own script, when it has one, is what its files are checked against.
            struct stat st;
            const std::string own = inFolder(dir, "demo.tracks");
            if (stat(own.c_str(), &st) == 0)
                script = own;
        }
        return check(dir, script);
    }

    return usageError("unknown command " + command);
}
