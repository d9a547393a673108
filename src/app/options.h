// velkra's command line. With no options the demo plays full screen from the current folder, as it
// always has; the options open a window, start elsewhere in the music, or turn on edit mode. Pure
// parsing: no output, no exit; main reports errors. Any thread.
#pragma once

#include <string>

struct Options {
    bool help = false;
    bool windowed = false;    // --window, or --edit without --fullscreen
    int windowWidth = 960;    // --window WxH
    int windowHeight = 540;
    bool fullscreen = false;  // --fullscreen: full screen even in edit mode
    bool startSet = false;    // --start POS
    double start = 0.0;       // seconds
    bool edit = false;        // --edit [SCRIPT]
    std::string script;       // empty: "demo.tracks" in the data folder
    std::string dataDir;      // --data DIR, empty: the current folder
};

// Reads argv[1..]; false with a one-line problem naming the option or value at fault.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// The usage text, several lines ending in a newline.
const char* usageText();
