/*
 * Counts finished frames and turns the count and the elapsed steady-clock time into one status
 * line. frameDone counts, decides whether a redraw is due and prints what formatProgress builds;
 * finish wipes that line. The rate is an average since construction, so a slow start keeps
 * weighing on the time left.
 */
#include "progress_meter.h"

#include <cmath>

std::string formatProgress(int done, int total, double fps, int barWidth) {
    // Widened before the multiply so a long capture cannot overflow int: 30 cells at 120 of 600
    // frames fills 6. A total of 0 gives a full bar instead of a division by zero.
    const int filled =
        total > 0 ? static_cast<int>(static_cast<long long>(barWidth) * done / total) : barWidth;
    std::string line = "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "]";
    char text[128];
    std::snprintf(text, sizeof text, " %5d/%d frames %7.1f fps ", done, total, fps);
    line += text;
    if (fps > 0.0 && done <= total) {
        // 450 frames left at 5 fps is 90 s, shown as 1:30.
        const long left = std::lround((total - done) / fps);
        std::snprintf(text, sizeof text, "%3ld:%02ld left", left / 60, left % 60);
        line += text;
    } else {
        line += " --:-- left";
    }
    return line;
}

std::string formatSummary(int frames, double seconds) {
    char text[128];
    std::snprintf(text, sizeof text, "%d frames in %.2f s (%.1f fps)", frames, seconds,
                  seconds > 0.0 ? frames / seconds : 0.0);
    return text;
}

ProgressMeter::ProgressMeter(int total, bool showBar, std::FILE* out)
    : total(total), showBar(showBar), out(out), begin(Clock::now()), lastDraw(begin) {}

void ProgressMeter::frameDone() {
    ++done;
    if (!showBar) {
        return;
    }
    const Clock::time_point now = Clock::now();
    // The last frame skips the 100 ms limit, so the bar ends on the full count.
    if (done < total && now - lastDraw < std::chrono::milliseconds(100)) {
        return;
    }
    lastDraw = now;
    const double seconds = std::chrono::duration<double>(now - begin).count();
    std::fprintf(out, "\r%s", formatProgress(done, total, seconds > 0.0 ? done / seconds : 0.0, 30).c_str());
    std::fflush(out);
}

void ProgressMeter::finish() {
    if (showBar) {
        // Erase the bar's line: carriage return, then clear to its end.
        std::fputs("\r\033[K", out);
        std::fflush(out);
    }
}

double ProgressMeter::getSeconds() const {
    return std::chrono::duration<double>(Clock::now() - begin).count();
}
