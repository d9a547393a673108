// velkra-tracks: the command line over track scripts and track files (dump, build, check).
// Exit status 0 on success, 1 when a file is bad or cannot be read or written, 2 on a usage error.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "device.h"
#include "file_reader.h"
#include "track_script.h"

namespace {

const char* const BAD_NAME = "name does not decode (track files are named sync_<encoded name>.track)";
// The demo reads track files up to the same size.
constexpr size_t MAX_TRACK_BYTES = SYNC_MAX_TRACK_BYTES;
const char* const USAGE = "usage: velkra-tracks dump FILE... | build SCRIPT [--out DIR] | check [DIR]";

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

int build(const std::string& script, std::string outDir) {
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
    return 0;
}

int check(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) {
        std::fprintf(stderr, "velkra-tracks: cannot open folder %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() >= 11 && n.compare(0, 5, "sync_") == 0 && n.compare(n.size() - 6, 6, ".track") == 0)
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());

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
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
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
        for (size_t i = 1; i < args.size(); i++) {
            if (args[i] == "--out") {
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
        return build(script, outDir);
    }

    if (command == "check") {
        if (args.size() > 2)
            return usageError("check takes at most one folder");
        if (args.size() == 2 && args[1].size() > 1 && args[1][0] == '-')
            return usageError("unknown option " + args[1]);
        return check(args.size() == 2 ? args[1] : ".");
    }

    return usageError("unknown command " + command);
}
