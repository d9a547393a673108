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

#include "command_line.h"
#include "device.h"
#include "file_reader.h"
#include "path_names.h"
#include "track_drift.h"
#include "track_files.h"
#include "track_script.h"

namespace {

const char* const BAD_NAME = "name does not decode (track files are named sync_<encoded name>.track)";
// The demo reads track files up to the same size.
constexpr size_t MAX_TRACK_BYTES = SYNC_MAX_TRACK_BYTES;
const char* const USAGE =
    "usage: velkra-tracks [--data DIR] dump FILE... | build SCRIPT [--out DIR] [--prune] | "
    "check [DIR] [--script FILE]";

const char* const HELP =
    "usage: velkra-tracks [--data DIR] COMMAND ...\n"
    "Reads, writes and checks the demo's track files (sync_<encoded name>.track).\n"
    "  --data DIR                 take every path after it in DIR (default: the current folder)\n"
    "  dump FILE...               print track files as a script on standard output\n"
    "  build SCRIPT [--out DIR] [--prune]\n"
    "                             write one track file per track of the script, into the script's\n"
    "                             folder or DIR; --prune removes files of tracks it no longer names\n"
    "  check [DIR] [--script FILE]\n"
    "                             report every damaged sync_*.track in DIR (default .) and how the\n"
    "                             files stand against FILE (default DIR/demo.tracks, when there is one)\n"
    "  help, --help               this text\n"
    "Options take their value as --name VALUE or --name=VALUE. Exit status: 0 fine, 1 a bad script or\n"
    "a damaged, unreadable or unwritable file, 2 a usage error.\n";

// Returns the exit status after printing, so a caller can end with its result and the 2 reaches
// main unchanged.
int usageError(const std::string& problem) {
    std::fprintf(stderr, "velkra-tracks: %s; %s\n", problem.c_str(), USAGE);
    return 2;
}

// No separator goes before the first problem: "a" and "b" give "a; b", and an empty list gives an
// empty string.
std::string joinProblems(const std::vector<std::string>& problems) {
    std::string s;
    for (const std::string& p : problems)
        s += (s.empty() ? "" : "; ") + p;
    return s;
}

// Keeps going after a bad file: the message goes to standard error, the status stays 1 from then
// on, and the good files are still printed. Standard output thus holds script text alone and can
// be redirected into a script.
int dump(const std::vector<std::string>& files) {
    int status = 0;
    bool first = true;
    for (const std::string& path : files) {
        std::string bytes, error, name;
        // The track's name comes from the file name, not from the bytes, so a file whose name does
        // not decode is skipped before it is read.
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
        // Cleared after a printed track, not after a skipped file: a bad first file leaves no
        // newline at the top of the output.
        first = false;
    }
    return status;
}

// The order matters: read and parse the script, clear leftovers, write the files, then look for
// orphans. A failure before the orphan loop returns 1 at once, so a bad script leaves the output
// folder untouched and a failed save prunes nothing.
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
        outDir = folderOf(script);
    }
    // A build killed before its renames leaves its temporary files; the next one clears them away.
    std::vector<std::string> leftovers;
    // Done before saveTracks, so the cleaning cannot meet temporaries of this run. A failure here
    // ends the build before the new tracks are saved.
    if (!removeStaleTrackTemporaries(outDir, leftovers, error)) {
        std::fprintf(stderr, "velkra-tracks: %s\n", error.c_str());
        return 1;
    }
    if (!leftovers.empty()) {
        std::printf("removed %zu temporary file%s an interrupted build left in %s\n", leftovers.size(),
                    leftovers.size() == 1 ? "" : "s", outDir.c_str());
    }
    if (!saveTracks(tracks, outDir, error)) {
        std::fprintf(stderr, "velkra-tracks: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %zu track file%s into %s\n", tracks.size(), tracks.size() == 1 ? "" : "s",
                outDir.c_str());
    // Files of tracks the script no longer names are left alone unless asked: they may be a
    // renamed track's old file that the demo still reads. The files just written need no reading back.
    std::vector<std::string> files;
    // Listed after the save, so the names include the files just written; the set below takes
    // those out. With tracks A and B in the script and files of A, B and C in the folder, C's file
    // is the orphan.
    if (!listTrackFiles(outDir, files, error)) {
        std::fprintf(stderr, "velkra-tracks: %s\n", error.c_str());
        return 1;
    }
    std::unordered_set<std::string> written;
    // One buffer serves every track: the set holds std::string, so each insert keeps its own copy
    // before the next name overwrites the buffer.
    char path[SYNC_PATH_MAX];
    for (const ScriptTrack& t : tracks)
        written.insert(sync_track_path_into(path, "sync", t.name.c_str()));
    int status = 0;
    for (const std::string& orphan : files) {
        if (written.count(orphan))
            continue;
        const std::string path = inFolder(outDir, orphan);
        // Without --prune an orphan is a warning and leaves the status at 0, while check counts it
        // as a failure.
        if (!prune) {
            std::fprintf(stderr, "warning: %s is not a track of %s (--prune removes it)\n", path.c_str(),
                         script.c_str());
        } else if (std::remove(path.c_str()) == 0) {
            std::printf("removed %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "velkra-tracks: cannot remove %s: %s\n", path.c_str(), std::strerror(errno));
            // The loop goes on, so the remaining orphans are still tried.
            status = 1;
        }
    }
    return status;
}

// Examines the files by themselves first, then against the script when there is one. Findings go
// to standard output as the result asked for; standard error tells what kept the check from being
// completed. A 1 from the first half is kept through the second.
int check(const std::string& dir, const std::string& script) {
    std::vector<std::string> names;
    std::string listProblem;
    if (!listTrackFiles(dir, names, listProblem)) {
        std::fprintf(stderr, "velkra-tracks: %s\n", listProblem.c_str());
        return 1;
    }

    int status = 0;
    for (const std::string& n : names) {
        const std::string path = inFolder(dir, n);
        std::vector<std::string> problems;
        std::string name, bytes, error;
        // Unlike in dump, a badly named file is still read, so its line can carry both the name
        // problem and those of its bytes.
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
    for (const std::string& leftover : staleTrackTemporaries(dir)) {
        std::printf("%s: left by an interrupted build (the next build removes it)\n",
                    inFolder(dir, leftover).c_str());
        status = 1;
    }
    if (script.empty())
        return status;
    TrackDrift drift;
    std::string problem;
    std::vector<std::string> scriptErrors;
    // When the comparison cannot be made, the script's own errors come first, if there are any,
    // then the reason. Damage found above has already been printed by then.
    if (!compareScriptWithFiles(script, dir, drift, problem, scriptErrors)) {
        for (const std::string& e : scriptErrors)
            std::fprintf(stderr, "%s\n", e.c_str());
        std::fprintf(stderr, "velkra-tracks: %s\n", problem.c_str());
        return 1;
    }
    // A renamed track whose old file was left behind shows up twice: its new name as missing here,
    // its old file among the orphans below.
    for (const std::string& name : drift.missing)
        std::printf("%s: track %s has no file %s\n", script.c_str(), name.c_str(),
                    inFolder(dir, sync_track_path("sync", name.c_str())).c_str());
    for (const std::string& name : drift.differing)
        std::printf("%s: differs from track %s of %s\n",
                    inFolder(dir, sync_track_path("sync", name.c_str())).c_str(), name.c_str(),
                    script.c_str());
    for (const std::string& orphan : drift.orphans)
        std::printf("%s: no track of %s has this file\n", inFolder(dir, orphan).c_str(), script.c_str());
    if (!drift.missing.empty() || !drift.differing.empty() || !drift.orphans.empty())
        status = 1;
    return status;
}

// Empty strings carry meaning: no script is a usage error, and no outDir sends build to the
// script's folder.
struct BuildArgs {
    std::string script, outDir;
    bool prune = false;
};

// build's words after the command; 0 when they make sense, else the usage error's status.
int parseBuild(const std::vector<std::string>& words, BuildArgs& build) {
    CommandLine line(words);
    bool outGiven = false;
    while (line.next()) {
        std::string error;
        // Matched as a whole word because it takes no value; --out is matched by name, since its
        // value may be attached as --out=DIR.
        if (line.word() == "--prune") {
            build.prune = true;
        } else if (line.name() == "--out") {
            // A second --out is refused instead of replacing the first folder.
            if (outGiven)
                return usageError("--out needs one folder");
            if (!line.folderValue(build.outDir, error))
                return usageError(error);
            outGiven = true;
        } else if (line.isOption()) {
            return usageError(line.unexpected());
        } else if (build.script.empty()) {
            build.script = line.word();
        } else {
            return usageError("build takes one script");
        }
    }
    // Tested after the loop, since options may stand on either side of the script.
    return build.script.empty() ? usageError("build needs a script") : 0;
}

struct CheckArgs {
    std::string dir, script;
};

int parseCheck(const std::vector<std::string>& words, CheckArgs& check) {
    CommandLine line(words);
    bool scriptGiven = false;
    while (line.next()) {
        std::string error;
        if (line.name() == "--script") {
            if (scriptGiven)
                return usageError("--script needs one script");
            if (!line.folderValue(check.script, error))
                return usageError(error);
            scriptGiven = true;
        } else if (line.isOption()) {
            return usageError(line.unexpected());
        } else if (check.dir.empty()) {
            check.dir = line.word();
        } else {
            return usageError("check takes at most one folder");
        }
    }
    // Settled before the search below, which builds its path from the folder: a plain "check"
    // looks for demo.tracks in ".".
    if (check.dir.empty())
        check.dir = ".";
    if (!scriptGiven) {
        // The folder's own script, when it has one, is what its files are checked against.
        struct stat st;
        const std::string own = inFolder(check.dir, "demo.tracks");
        // A failed stat leaves the script empty, which makes check skip the comparison and judge
        // the files alone.
        if (stat(own.c_str(), &st) == 0)
            check.script = own;
    }
    return 0;
}

int runCommand(const std::string& command, const std::vector<std::string>& words) {
    if (command == "dump") {
        if (words.empty())
            return usageError("dump needs at least one track file");
        // The words are passed on as they stand, so one that looks like an option is taken as a
        // file path.
        return dump(words);
    }
    if (command == "build") {
        BuildArgs args;
        // Nonzero means the usage error is already printed, so the command is not started.
        const int status = parseBuild(words, args);
        return status != 0 ? status : build(args.script, args.outDir, args.prune);
    }
    if (command == "check") {
        CheckArgs args;
        const int status = parseCheck(words, args);
        return status != 0 ? status : check(args.dir, args.script);
    }
    return usageError("unknown command " + command);
}

} // namespace

int main(int argc, char** argv) {
    CommandLine line(argc, argv);
    // --data DIR, before the command: every path after it is taken in that folder.
    while (line.next()) {
        const std::string& word = line.word();
        if (word == "-h" || word == "--help" || word == "help") {
            std::fputs(HELP, stdout);
            return 0;
        }
        // The first word that is neither help nor --data is taken as the command, so a mistyped
        // "--dat" is reported as an unknown command.
        if (line.name() != "--data")
            return runCommand(word, line.rest());
        std::string dir, error;
        if (!line.folderValue(dir, error))
            return usageError(error);
        // Entered before the next word is looked at, so the command's relative paths resolve in
        // this folder. Failure gives 2, as for a usage error.
        if (!enterDataFolder(dir, error)) {
            std::fprintf(stderr, "velkra-tracks: %s\n", error.c_str());
            return 2;
        }
    }
    // Reached when the words run out before a command: no arguments, or just --data DIR.
    return usageError("no command");
}
