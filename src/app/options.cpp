#include "options.h"

#include "music_position.h"

#include <cstdlib>
#include <cstring>

namespace {

// "WxH" with both sides whole numbers from 64 to 16384.
bool parseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) {
        return false;
    }
    const std::string w = text.substr(0, x);
    const std::string h = text.substr(x + 1);
    for (const std::string* part : {&w, &h}) {
        if (part->size() > 5 || part->find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
    }
    width = std::atoi(w.c_str());
    height = std::atoi(h.c_str());
    return width >= 64 && height >= 64 && width <= 16384 && height <= 16384;
}

bool isOption(const char* arg) { return arg[0] == '-' && arg[1] != '\0'; }

} // namespace

bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    options = Options{};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasNext = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--window") {
            options.windowed = true;
            // The size is optional: taken only when the next word looks like one.
            if (hasNext && !isOption(argv[i + 1]) && std::strchr(argv[i + 1], 'x') != nullptr) {
                if (!parseSize(argv[i + 1], options.windowWidth, options.windowHeight)) {
                    error = "--window: bad size '" + std::string(argv[i + 1]) + "' (WxH, 64 to 16384 each)";
                    return false;
                }
                ++i;
            }
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--start") {
            if (!hasNext) {
                error = "--start needs a position (seconds, or BAR:BEAT[:ROW])";
                return false;
            }
            std::string problem;
            if (!parseMusicPosition(argv[i + 1], options.start, problem) || !(options.start >= 0.0)) {
                error = "--start: bad position '" + std::string(argv[i + 1]) + "'" +
                        (problem.empty() ? std::string(" (it is before the start)") : " (" + problem + ")");
                return false;
            }
            options.startSet = true;
            ++i;
        } else if (arg == "--edit") {
            options.edit = true;
            if (hasNext && !isOption(argv[i + 1])) {
                options.script = argv[++i];
            }
        } else if (arg == "--data") {
            if (!hasNext || std::strlen(argv[i + 1]) == 0) {
                error = "--data needs a folder";
                return false;
            }
            options.dataDir = argv[++i];
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (options.edit && !options.fullscreen) {
        options.windowed = true;
    }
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
           "  --help           this text\n";
}
