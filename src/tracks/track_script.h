// Track scripts, the hand-written text form of a set of sync tracks: parsing and writing them, and
// the forms of their positions, values, names and interpolations. The track files they turn into
// are track_files.h's. Nothing here prints, exits or touches a file. No shared state: any thread.
#pragma once

#include <string>
#include <vector>

#include "musical_grid.h"
#include "track.h"

struct ScriptTrack {
    std::string name; // as the demo asks for it, unencoded
    std::vector<track_key> keys;
    int line = 0; // line of its header in the script, 0 when it does not come from one
};

// Where a parsed track stands in its script, for an editor that rewrites single lines.
struct ScriptTrackLines {
    key_type type = KEY_STEP; // the header's interpolation, for keys that name none
    std::vector<int> keys;    // the line of each key
};

constexpr int ROWS_PER_BEAT = MusicalGrid::ROWS_PER_BEAT;
constexpr int BEATS_PER_BAR = MusicalGrid::BEATS_PER_BAR;
constexpr int ROWS_PER_BAR = MusicalGrid::ROWS_PER_BAR;

// A named place in the music, "section POSITION NAME" in a script (intro, drop, ...).
struct ScriptSection {
    int row = 0;
    std::string name;
    int line = 0;
};

// The largest magnitude of a key's value: interpolation takes the difference of two keys in single
// precision, which stays finite (below 3.4e38) for any two values within it.
inline constexpr float MAX_KEY_VALUE = 1e38f;

// The largest script read: text, a quarter of the largest track file the demo reads.
inline constexpr size_t MAX_SCRIPT_BYTES = size_t{16} << 20;

// Parses a script; true and tracks (and sections and each track's lines, when asked for, in script
// order) filled when it holds no error, otherwise false with one "file:line: problem" per error found
// (at most a screenful).
bool parseScript(const std::string& text, const std::string& fileName, std::vector<ScriptTrack>& tracks,
                 std::vector<std::string>& errors, std::vector<ScriptSection>* sections = nullptr,
                 std::vector<ScriptTrackLines>* lines = nullptr);

// Script text for the tracks; parsing it gives back the very same keys, bit for bit (for values
// within +-MAX_KEY_VALUE, all that a script can hold).
std::string writeScript(const std::vector<ScriptTrack>& tracks);

// Shortest decimal form (at most 9 significant digits) that reads back as the same float.
std::string formatValue(float value);
// Musical position "bar:beat" or "bar:beat:row" of a row >= 0.
std::string formatPosition(int row);
// A track name as a script writes it: bare, or quoted with escapes when it needs them.
std::string quoteTrackName(const std::string& name);
// "step", "linear", "smooth" or "ramp"; the code's number for any other.
std::string interpolationName(key_type type);
