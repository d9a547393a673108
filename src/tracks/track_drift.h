// How a folder's track files stand against the script they are built from: script tracks with no
// file, files of tracks the script does not name, files whose keys differ from the script's, and
// whether the script was changed after its files were written. Reads files only; prints nothing.
// One thread at a time.
#pragma once

#include <string>
#include <vector>

struct TrackDrift {
    std::vector<std::string> missing;   // script tracks without a file, in script order
    std::vector<std::string> differing; // script tracks whose file holds other keys (or is damaged)
    std::vector<std::string> orphans;   // sync_*.track file names no script track gives, sorted
    bool scriptNewer = false;           // the script was modified after one of its track files
};

// Compares the script with the sync_*.track files in dir; false with a one-line problem when the
// script cannot be read or has errors (the script's own "file:line: problem" lines then go to
// scriptErrors).
bool compareScriptWithFiles(const std::string& scriptPath, const std::string& dir, TrackDrift& drift,
                            std::string& problem, std::vector<std::string>& scriptErrors);

// The sync_*.track file names in dir, sorted; false with a problem when dir cannot be read.
bool listTrackFiles(const std::string& dir, std::vector<std::string>& names, std::string& problem);

// The warnings a program starting in dataDir gives about its script "demo.tracks" (none without
// one): one line each, without a newline, naming the tracks that differ from their build.
std::vector<std::string> scriptDriftWarnings(const std::string& dataDir);
