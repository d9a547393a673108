/*
 * Turns typed text into seconds and seconds back into BAR:BEAT:ROW. Text without a colon is parsed
 * as plain seconds; text with one is cut at the colons, checked field by field, combined into a
 * row number and handed to rowStart. formatMusicPosition goes the other way through rowAt. The two
 * directions agree because rowStart returns a time that already reaches its row under the same
 * multiplication by ROW_RATE that rowAt rounds down.
 */
#include "music_position.h"

#include "musical_grid.h"
#include "split_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// A bar count this large is already past a day of music, so the row count stays far from overflow.
constexpr size_t _MAX_DIGITS = 7;

// Digits only, so a sign, a blank or an empty field, as in "16:", is refused. The length limit
// comes before strtol, which therefore cannot overflow.
bool wholeNumber(const std::string& text, long& value) {
    if (text.empty() || text.size() > _MAX_DIGITS) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    value = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

bool parseMusicPosition(const std::string& text, double& seconds, std::string& error) {
    const std::string expected =
        "'" + text + "' is not a position (seconds like 12.5, or BAR:BEAT[:ROW] like 16:2 or 16:2:4)";
    if (text.find(':') == std::string::npos) {
        // An empty string must stop here: strtod converts nothing from it and leaves end at the
        // terminator, which the test below would accept as 0.
        if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) {
            error = expected;
            return false;
        }
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an older error
        // would otherwise count against this number.
        errno = 0;
        const double value = std::strtod(text.c_str(), &end);
        // strtod also takes "inf", "nan" and hexadecimal; only plain decimals are positions.
        if (errno != 0 || *end != '\0' || !std::isfinite(value) ||
            text.find_first_not_of("+-.0123456789eE") != std::string::npos) {
            error = expected;
            return false;
        }
        seconds = value;
        return true;
    }
    const std::vector<std::string> parts = splitOn(text, ':');
    long numbers[3] = {0, 0, 0};
    // Must come before the loop, which writes one element of numbers per part.
    if (parts.size() > 3) {
        error = expected;
        return false;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!wholeNumber(parts[i], numbers[i])) {
            error = expected;
            return false;
        }
    }
    if (numbers[1] >= MusicalGrid::BEATS_PER_BAR) {
        error = "beat " + parts[1] + " in '" + text + "' is past the bar (beats 0 to 3)";
        return false;
    }
    if (numbers[2] >= MusicalGrid::ROWS_PER_BEAT) {
        error = "row " + parts[2] + " in '" + text + "' is past the beat (rows 0 to 7)";
        return false;
    }
    // A ROW left out stays 0: 16:2 gives 16 * 32 + 2 * 8 = 528, and 16:2:4 gives 532.
    const long row =
        numbers[0] * MusicalGrid::ROWS_PER_BAR + numbers[1] * MusicalGrid::ROWS_PER_BEAT + numbers[2];
    seconds = rowStart(row);
    return true;
}

double rowStart(long row) {
    // Row 0 must not get as far as the downward walk: nextafter(0, 0) is 0 again and reaches row 0
    // every time, so that loop would not end.
    if (row <= 0) {
        return 0.0;
    }
    const auto reaches = [row](float t) {
        return static_cast<double>(t) * MusicalGrid::ROW_RATE >= static_cast<double>(row);
    };
    // The quotient is within a step or two of the answer; walk to the first time that reaches the row.
    float t = static_cast<float>(static_cast<double>(row) / MusicalGrid::ROW_RATE);
    while (!reaches(t)) {
        t = std::nextafter(t, std::numeric_limits<float>::infinity());
    }
    // The quotient may also have been rounded up past the answer, so step back for as long as the
    // float before still reaches the row.
    for (float before = std::nextafter(t, 0.0f); reaches(before); before = std::nextafter(t, 0.0f)) {
        t = before;
    }
    return t;
}

long rowAt(double seconds) {
    const double rows = std::floor(seconds * MusicalGrid::ROW_RATE);
    // Written as a negation so that NaN, which fails every comparison, ends here too.
    if (!(rows > 0.0)) {
        return 0;
    }
    // The cap comes before the cast because converting a double that does not fit the integer type
    // is undefined.
    return rows < 2e9 ? static_cast<long>(rows) : 2000000000L;
}

std::string formatMusicPosition(double seconds) {
    const long row = rowAt(seconds);
    // Row 532 gives 532 / 32 = 16, then 532 % 32 = 20 and 20 / 8 = 2, then 532 % 8 = 4: "16:2:4".
    return std::to_string(row / MusicalGrid::ROWS_PER_BAR) + ":" +
           std::to_string(row % MusicalGrid::ROWS_PER_BAR / MusicalGrid::ROWS_PER_BEAT) + ":" +
           std::to_string(row % MusicalGrid::ROWS_PER_BEAT);
}
