// Track files, what a track script turns into: their names, inspecting their bytes, encoding them
// and saving a script's tracks through the sync library. Nothing here prints or exits; the tool's
// main does. No shared state: any thread, as long as two saves at once write different tracks.
#pragma once

#include <string>
#include <vector>

#include "track.h"
#include "track_script.h"

// The track name held in a track file's name "sync_<encoded name>.track" (any folder part is ignored);
// false when the name is not exactly what the library would give to some track.
bool trackNameFromFileName(const std::string& path, std::string& name);

struct TrackFileReport {
    std::vector<track_key> keys;       // the keys wholly present, in file order
    std::vector<std::string> problems; // empty for a well-formed file
};

// Reads a track file's bytes the way the library does, but says everything that is wrong with them.
TrackFileReport inspectTrackFile(const std::string& bytes);

// A track file's name, "sync_<encoded name>.track", and its bytes as the sync library writes them,
// for a writer that runs away from the library (which is one thread at a time).
std::string trackFileNameFor(const std::string& trackName);
std::string encodeTrackFile(const std::vector<track_key>& keys);

// Writes one file per track into dir, named and written by the sync library (base "sync"): all new
// contents on disk first, then each file replaced, so a crash leaves every file whole, old or new.
// False with a message naming the file when the folder cannot be opened or a file cannot be written
// (a failure before the replacing changes no file). Only the tracks given are written, so a caller
// may pass just the tracks that changed.
bool saveTracks(const std::vector<ScriptTrack>& tracks, const std::string& dir, std::string& error);

// The temporary files that saves into dir left when they were killed before their renames: the
// hidden (or, from older saves, visible) names of the sync library's rule, regular files of this
// user, whose saving process no longer runs. File names in the folder, sorted; none when the folder
// cannot be read. A save still running keeps its own.
std::vector<std::string> staleTrackTemporaries(const std::string& dir);
// Removes those files; the names removed in removed, false with a message naming a file that could
// not be removed.
bool removeStaleTrackTemporaries(const std::string& dir, std::vector<std::string>& removed, std::string& error);
