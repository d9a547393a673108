// How the edit window was laid out when it was last left, kept between sessions in a small text file
// beside the script (demo.tracks.view), or under the user's state folder when the script's folder
// takes no new file: the timeline's sizes, zoom, scroll, folds, chosen and armed tracks and filter,
// the bookmarks and the loop. Never part of the script. A file that is missing is no error; a line
// that is damaged, out of range or unknown is left out with one line naming it, and the rest read.
// No GL; any thread, one layout at a time.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

struct ViewLayout {
    static constexpr int VERSION = 1;   // the number on the file's first line
    static constexpr int BOOKMARKS = 9; // slots 1 to 9
    static constexpr int MAX_PIXELS = 16384;
    static constexpr double MIN_ZOOM = 0.05, MAX_ZOOM = 64.0; // pixels a row, as the panel allows
    static constexpr double MAX_SCROLL = 1e9;                 // rows either side of 0
    static constexpr long MAX_ROW = 1L << 30;
    static constexpr double MAX_SECONDS = 86400.0;

    int panelHeight = 0;             // the timeline's height in pixels; 0: its default
    int namesWidth = 0;              // the splitter between the track names and the lanes; 0: its default
    int curveHeight = 0;             // the splitter above the curve view; 0: its default
    std::optional<double> zoom;      // pixels a row
    std::optional<double> scroll;    // the row at the lanes' left edge
    std::vector<std::string> folded; // group names, in the order first given
    std::string chosen;              // the chosen track; "" for none
    std::vector<std::string> armed;  // tracks armed for recording
    std::string filter;              // the name filter's text
    std::array<long, BOOKMARKS> bookmarks{-1, -1, -1, -1, -1, -1, -1, -1, -1}; // rows; -1: none
    double loopStart = 0.0, loopEnd = 0.0; // seconds; a loop only when start < end
    bool looping = false;

    bool operator==(const ViewLayout& o) const;
    bool operator!=(const ViewLayout& o) const { return !(*this == o); }
};

// The file's text: the version line, then one "key value..." line for each thing not at its default.
std::string formatViewLayout(const ViewLayout& layout);
// The layout a file's text gives. Each line that is left out adds "FILE:LINE: what; ignored" to
// complaints; a first line that is not this version's makes the whole file ignored (one complaint).
ViewLayout parseViewLayout(const std::string& text, const std::string& fileName,
                           std::vector<std::string>& complaints);

// Where a script's layout is kept: beside it, and under the user's state folder ("" without one).
std::string viewFileBeside(const std::string& script);
std::string viewFileInState(const std::string& script);
// The script's layout: the newer of its two files, a default one when neither is there (silently);
// a file that cannot be read is one complaint. readFrom, when given, gets the file read ("" for none).
ViewLayout loadViewLayout(const std::string& script, std::vector<std::string>& complaints,
                          std::string* readFrom = nullptr);
// Writes the layout beside the script, else under the state folder, atomically; false with the
// reason when neither takes it. writtenTo gets the file written.
bool saveViewLayout(const std::string& script, const ViewLayout& layout, std::string& writtenTo,
                    std::string& error);
