/*
 * Turns the capture tool's command line into checked options and supplies the frame arithmetic and
 * file checks a run needs. parseCaptureOptions walks the words, handing each option to takeOption,
 * which passes it to a reader that stores the value in CaptureOptions or fills error and returns
 * false. Rules that involve several options wait until the walk is over, in finishOneFrame for
 * --at and finishSequence otherwise, so the order of the options does not matter. The remaining
 * functions keep no state: they count and time frames and look at the file system; prepareOutDir
 * alone creates something.
 */
#include "capture_options.h"

#include "command_line.h"
#include "frame_span.h"
#include "music_position.h"
#include "path_names.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

const char* const CAPTURE_USAGE =
    "usage: velkra-capture [--data DIR] [--size WxH] [--start POS] [--duration POS] [--fps N] [--out DIR]\n"
    "                      [--video FILE] [--part K/N]\n"
    "       velkra-capture [--data DIR] [--size WxH] --at POS --out FILE.png\n"
    "Renders the demo off-screen from its data folder, one frame every 1/N s of music time,\n"
    "through the very scenes and post effect the demo shows. POS is seconds (12.5) or a musical\n"
    "position BAR:BEAT[:ROW] (16:2, 16:2:4) as in the track script.\n"
    "  --data DIR          the demo's data folder (default: the current folder)\n"
    "  --size WxH          render the scenes and the post effect at W x H pixels (default\n"
    "                      960x540): 16:9 only, such as 1280x720, 1920x1080 or 3840x2160, and\n"
    "                      both even with --video; the picture looks the same, only sharper\n"
    "  --start POS         music time of the first frame (default 0)\n"
    "  --duration POS      length of the capture (default: to the end of the music)\n"
    "  --at POS            one frame of that moment, written to the PNG file --out names\n"
    "  --fps N             frames per second, 1 to 1000 (default 60)\n"
    "  --out DIR           write DIR/frame_00000.png, frame_00001.png, ... (RGB, 960 x 540\n"
    "                      or the --size); DIR is created when missing\n"
    "  --video FILE        encode the frames and the music with ffmpeg: .mp4 (H.264 and AAC)\n"
    "                      or .webm (VP9 and Opus)\n"
    "  --null              render and read back every frame, write nothing (benchmarks)\n"
    "  --part K/N          only the K-th of N equal runs of those frames, files numbered as in\n"
    "                      the whole; with --video a segment without sound, to be joined\n"
    "  --help              this text\n"
    "At least one of --out, --video and --null. Exit status: 0 done, 1 a fatal error while\n"
    "rendering or encoding, 2 a bad option (a --size larger than the renderer can draw too) or a\n"
    "missing data file, 130 or 143 stopped by SIGINT or SIGTERM, 129 or 131 by SIGHUP or SIGQUIT\n"
    "(no video and no encoder are left then).\n";

namespace {

// Longer captures would not fit the frame counter and make no sense for a demo.
constexpr double _MAX_DURATION = 86400.0;

// Returns the extension with its dot, in lower case: "/x/Clip.MP4" gives ".mp4". A dot before the
// last slash belongs to a folder name, so "out.d/clip" gives an empty string.
std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string ext = path.substr(dot);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext;
}

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be looked
// up counts as no folder.
bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool takeDuration(CommandLine& line, CaptureOptions& options, std::string& error) {
    std::string value, problem;
    if (!line.value(value, error)) {
        return false;
    }
    if (!parseMusicPosition(value, options.duration, problem) || options.duration <= 0.0 ||
        options.duration > _MAX_DURATION) {
        error = "--duration needs a length above 0 and at most 86400 s (seconds or BAR:BEAT[:ROW]), not '" +
                value + "'";
        return false;
    }
    return true;
}

bool takeSize(CommandLine& line, CaptureOptions& options, std::string& error) {
    std::string value;
    if (!line.value(value, error)) {
        return false;
    }
    if (!parseSize(value, options.width, options.height)) {
        error = "--size needs WIDTHxHEIGHT in whole pixels above 0, such as 1920x1080, not '" + value + "'";
        return false;
    }
    // The shots are framed for 16:9: another shape would stretch them or show what lies outside
    // the frame.
    if (static_cast<long long>(options.width) * 9 != static_cast<long long>(options.height) * 16) {
        // The products are equal only for an exact 16:9: 1920x1080 gives 17280 on both sides,
        // 1366x768 gives 12294 against 12288 and ends here. long long keeps large sizes from
        // overflowing.
        error = "--size needs the picture's 16:9 shape (1280x720, 1920x1080, 3840x2160, ...), not '" + value +
                "'";
        return false;
    }
    return true;
}

bool takeFps(CommandLine& line, CaptureOptions& options, std::string& error) {
    std::string value;
    if (!line.value(value, error)) {
        return false;
    }
    if (!parseWholeNumber(value, options.fps) || options.fps < 1 || options.fps > 1000) {
        error = "--fps needs a whole number from 1 to 1000, not '" + value + "'";
        return false;
    }
    return true;
}

bool takePart(CommandLine& line, CaptureOptions& options, std::string& error) {
    std::string value;
    if (!line.value(value, error)) {
        return false;
    }
    if (!parsePart(value, options.part, options.parts)) {
        error = "--part needs K/N with whole numbers 1 <= K <= N <= 100000, such as 2/8, not '" + value + "'";
        return false;
    }
    return true;
}

bool takeVideo(CommandLine& line, CaptureOptions& options, std::string& error) {
    if (!line.value(options.video, error)) {
        return false;
    }
    const std::string ext = lowerExtension(options.video);
    if (ext != ".mp4" && ext != ".webm") {
        error = "--video needs a file name ending in .mp4 or .webm, not '" + options.video + "'";
        return false;
    }
    return true;
}

// The current word and its value into options; false with the problem.
bool takeOption(CommandLine& line, CaptureOptions& options, bool& startGiven, std::string& error) {
    const std::string& name = line.name();
    // Both options write the same start; the two flags record which were seen and, once set, stay
    // set. finishOneFrame can therefore refuse the pair in either order.
    if (name == "--start" || name == "--at") {
        options.at = options.at || name == "--at";
        startGiven = startGiven || name == "--start";
        return line.positionValue(options.start, error);
    }
    if (name == "--duration") {
        return takeDuration(line, options, error);
    }
    if (name == "--data") {
        return line.folderValue(options.dataDir, error);
    }
    if (name == "--size") {
        return takeSize(line, options, error);
    }
    if (name == "--fps") {
        return takeFps(line, options, error);
    }
    if (name == "--out") {
        // With --at this is really a file name, but --at may come later on the line, so
        // finishOneFrame sorts it out at the end.
        return line.folderValue(options.outDir, error);
    }
    if (name == "--video") {
        return takeVideo(line, options, error);
    }
    if (name == "--part") {
        return takePart(line, options, error);
    }
    if (line.word() == "--null") {
        options.null = true;
        return true;
    }
    error = line.unexpected() + " (see --help)";
    return false;
}

// One moment, one picture: the options of a frame sequence have no meaning here.
bool finishOneFrame(bool startGiven, CaptureOptions& options, std::string& error) {
    // There is no separate record of what was given: a duration above 0, a video name or a part
    // count above 0 stands for its option.
    if (startGiven || options.duration > 0.0 || !options.video.empty() || options.null || options.parts > 0) {
        error =
            "--at takes only --out FILE.png (and --data, --size, --fps); --start, --duration, --video, --null "
            "and --part are for sequences";
        return false;
    }
    if (lowerExtension(options.outDir) != ".png") {
        error = "--at needs --out FILE.png, not '" + options.outDir + "'";
        return false;
    }
    options.outFile = options.outDir;
    options.outDir.clear();
    // The length of one frame, for which captureFrameCount returns exactly 1: at 60 fps, 0 / 60
    // lies before the end and 1 / 60 does not.
    options.duration = 1.0 / options.fps;
    return true;
}

bool finishSequence(const CaptureOptions& options, std::string& error) {
    // The encoders store colour at half the resolution (yuv420p): both sides must be even.
    if (!options.video.empty() && (options.width % 2 != 0 || options.height % 2 != 0)) {
        // A 16:9 size can still be odd: 1296x729 passes takeSize and is refused here, while a PNG
        // sequence may have it.
        error = "--video needs an even width and height, not --size " + std::to_string(options.width) + "x" +
                std::to_string(options.height);
        return false;
    }
    if (options.outDir.empty() && options.video.empty() && !options.null) {
        error = "nothing to write: give --out DIR or --video FILE (see --help)";
        return false;
    }
    return true;
}

} // namespace

bool parseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& options, std::string& error) {
    // Help is looked for in a pass of its own, so it wins even beside a bad option, and none of
    // the other words is read into options then.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        }
    }
    CommandLine line(args);
    bool startGiven = false;
    while (line.next()) {
        if (!takeOption(line, options, startGiven, error)) {
            return false;
        }
    }
    return options.at ? finishOneFrame(startGiven, options, error) : finishSequence(options, error);
}

// Counts the frames k = 0, 1, ... whose time k / fps lies before duration. For 0.5 s at 25 fps the
// ceiling of 12.5 is 13: frame 12 at 0.48 s is in, frame 13 at 0.52 s is not.
int captureFrameCount(double duration, int fps) {
    // Written as a negated comparison so that NaN, too, gives 0 frames. The product below must fit
    // an int; the longest accepted --duration at 1000 fps gives 86400000, which does.
    if (!(duration > 0.0) || fps <= 0) {
        return 0;
    }
    // The ceiling is the answer up to rounding; the two loops settle k / fps < duration exactly.
    int count = static_cast<int>(std::ceil(duration * fps));
    // Drops the last frame while its time is at or past the end, as when rounding pushed the
    // product just over a whole number.
    while (count > 0 && static_cast<double>(count - 1) / fps >= duration) {
        --count;
    }
    while (static_cast<double>(count) / fps < duration) {
        ++count;
    }
    return count;
}

double captureFrameTime(double start, int frame, int fps) {
    // The same division a whole capture makes, so that its frame and this one show the same float
    // time: start + frame / fps may differ from it in the last bit.
    if (onWholeFrame(start, fps)) {
        // If start is frame 120 at 60 fps, frame 3 of the capture is 123 / 60, a single rounded
        // division. The sum is made in long long so that it cannot overflow an int.
        return static_cast<double>(static_cast<long long>(firstWholeFrame(start, fps)) + frame) / fps;
    }
    return start + static_cast<double>(frame) / fps;
}

std::vector<std::string> missingDataFiles(const std::string& dir, const std::vector<std::string>& files) {
    std::vector<std::string> missing;
    for (const std::string& name : files) {
        const std::string path = inFolder(dir, name);
        struct stat st;
        // A folder or device of that name counts as missing, and so does a file this process may
        // not read. The names are returned as listed, without dir.
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0) {
            missing.push_back(name);
        }
    }
    return missing;
}

bool prepareOutDir(const std::string& dir, std::string& error) {
    if (isFolder(dir)) {
        return true;
    }
    if (mkdir(dir.c_str(), 0777) == 0) {
        return true;
    }
    // errno is saved at once, since building the message may call functions that change it.
    const int why = errno;
    if (why == EEXIST) {
        error = "--out " + dir + " is not a folder";
    } else if (why == ENOENT) {
        error = "cannot create --out " + dir + ": its parent folder does not exist";
    } else {
        error = "cannot create --out " + dir + ": " + std::strerror(why);
    }
    return false;
}

// Looks without creating or opening anything; an existing regular file at path passes.
bool checkOutputFileFolder(const std::string& path, std::string& error) {
    const std::string folder = folderOf(path);
    if (!isFolder(folder)) {
        error = "cannot write " + path + ": folder " + folder + " does not exist";
        return false;
    }
    if (isFolder(path)) {
        error = "cannot write " + path + ": it is a folder";
        return false;
    }
    return true;
}
