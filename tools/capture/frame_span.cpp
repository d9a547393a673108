/*
 * Cuts a capture's frames into consecutive parts with integer arithmetic, and reads the K/N text
 * that picks one.
 */
#include "frame_span.h"

#include "command_line.h"

namespace {

constexpr int _MAX_PARTS = 100000;

} // namespace

FrameRun planFrames(double start, int fps, int frames, int part, int parts) {
    FrameRun run;
    run.end = frames;
    if (parts > 0) {
        // In 64 bits: frames times parts can pass 2^31.
        run.begin = static_cast<int>(static_cast<long long>(part - 1) * frames / parts);
        // The same floor as the next part's begin, so neighbours meet exactly: 10 frames in 3
        // parts give 0-3, 3-6 and 6-10, ends excluded.
        run.end = static_cast<int>(static_cast<long long>(part) * frames / parts);
    }
    run.number = firstWholeFrame(start, fps) + run.begin;
    return run;
}

bool parsePart(const std::string& text, int& part, int& parts) {
    const size_t slash = text.find('/');
    // 1 <= part <= parts also refuses N = 0, which planFrames would take as the whole capture.
    return slash != std::string::npos && parseWholeNumber(text.substr(0, slash), part) &&
           parseWholeNumber(text.substr(slash + 1), parts) && part >= 1 && part <= parts &&
           parts <= _MAX_PARTS;
}
