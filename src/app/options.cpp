/*
 * Turns the argument list into an Options value in one pass, then settles the choices that depend
 * on each other. Each argument takes one branch of a chain, which sets fields itself or has the
 * command line reader fetch the value. The first argument that fails ends the pass with its
 * message in error.
 */
#include "options.h"

#include "command_line.h"

namespace {

constexpr int MIN_WINDOW_SIDE = 64;
constexpr int MAX_WINDOW_SIDE = 16384;

// --window's optional WxH, each side from 64 to 16384.
bool takeWindowSize(CommandLine& line, Options& options, std::string& error) {
    std::string size;
    // A bare --window is no error: the size already in options stays, 960 by 540 if nothing
    // changed it.
    if (!line.optionalValue(size, looksLikeSize)) {
        return true;
    }
    int width = 0, height = 0;
    if (!parseSize(size, width, height) || width < MIN_WINDOW_SIDE || height < MIN_WINDOW_SIDE ||
        width > MAX_WINDOW_SIDE || height > MAX_WINDOW_SIDE) {
        // The text spells out both limits, so a change to the constants has to be made here too.
        error = "--window needs WIDTHxHEIGHT with each side from 64 to 16384, not '" + size + "'";
        return false;
    }
    options.windowWidth = width;
    options.windowHeight = height;
    return true;
}

} // namespace

// After false, options still holds what the arguments before the bad one set.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    options = Options{};
    CommandLine line(argc, argv);
    while (line.next()) {
        const std::string& word = line.word();
        const std::string& name = line.name();
        bool ok = true;
        if (word == "--help" || word == "-h") {
            options.help = true;
        } else if (name == "--window") {
            options.windowed = true;
            ok = takeWindowSize(line, options, error);
        } else if (word == "--fullscreen") {
            options.fullscreen = true;
        } else if (name == "--start") {
            // startSet tells --start 0 from no --start at all, as start is 0.0 in both.
            ok = options.startSet = line.positionValue(options.start, error);
        } else if (name == "--edit") {
            options.edit = true;
            line.optionalValue(options.script);
        } else if (name == "--data") {
            ok = line.folderValue(options.dataDir, error);
        } else {
            error = line.unexpected();
            ok = false;
        }
        if (!ok) {
            return false;
        }
    }
    if (options.edit && !options.fullscreen) {
        options.windowed = true;
    }
    // Decided after the loop, so option order is irrelevant: --fullscreen --window 800x600 ends
    // with windowed false either way round, though the 800 and 600 stay stored.
    if (options.fullscreen) {
        options.windowed = false;
    }
    return true;
}

const char* usageText() {
    return "usage: velkra [--window [WxH]] [--fullscreen] [--start POS] [--edit [SCRIPT]] [--data DIR]\n"
           "  --window [WxH]   a resizable window (default 960x540) instead of full screen\n"
           "  --fullscreen     full screen, also in edit mode\n"
           "  --start POS      start at POS: seconds (41.5) or BAR:BEAT[:ROW] (8:0)\n"
           "  --edit [SCRIPT]  edit mode: transport keys, live reload of SCRIPT (default demo.tracks),\n"
           "                   the shaders and music.ogg, overlay (H); windowed unless --fullscreen\n"
           "  --data DIR       the folder with music.ogg, the shaders and the track files (default: .)\n"
           "  --help           this text\n"
           "Options take their value as --name VALUE or --name=VALUE.\n";
}
