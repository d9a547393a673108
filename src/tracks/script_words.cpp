/*
 * Cuts a script line into words and rebuilds the line around a changed or added word. keyFields
 * gives byte ranges with the end exclusive, which replaceField and musicalField take back. A range
 * fits only the string it was cut from, so a changed line must be split again. Columns are bytes
 * too, and a tab counts as one.
 */
#include "script_words.h"

#include "track_script.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace script_words {

bool fitsRow(long long row) {
    return row >= INT32_MIN && row <= INT32_MAX;
}

std::vector<Field> keyFields(const std::string& line) {
    std::vector<Field> fields;
    size_t i = 0;
    while (i < line.size() && line[i] != '#') {
        if (line[i] == ' ' || line[i] == '\t') {
            i++;
            continue;
        }
        Field f{i, i};
        if (line[i] == '"') {
            // A '#' or blank inside the quotes is part of the word, and a backslash skips the next
            // character so that \" does not close it. That skip can run past the end, hence the
            // clamp below.
            for (i++; i < line.size() && line[i] != '"'; i++) {
                if (line[i] == '\\')
                    i++;
            }
            i = std::min(i + 1, line.size());
        }
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#')
            i++;
        f.end = i;
        fields.push_back(f);
    }
    return fields;
}

bool blankLine(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

bool commentLine(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string::npos && line[first] == '#';
}

size_t blanksFrom(const std::string& line, size_t at) {
    size_t n = 0;
    while (at + n < line.size() && (line[at + n] == ' ' || line[at + n] == '\t'))
        n++;
    return n;
}

std::string replaceField(const std::string& line, const Field& f, const std::string& text) {
    const size_t gap = blanksFrom(line, f.end);
    const size_t rest = f.end + gap;
    if (rest >= line.size())
        return line.substr(0, f.start) + text + line.substr(f.end);
    const long grown = static_cast<long>(text.size()) - static_cast<long>(f.end - f.start);
    // With "10", 3 blanks and a next word, writing "1000" leaves 1 blank and the next word stays
    // put; "100000" also leaves 1 and pushes it right by 2. A comment glued to the word has gap 0
    // and may stay glued.
    const long newGap =
        std::max<long>(std::min<long>(1, static_cast<long>(gap)), static_cast<long>(gap) - grown);
    // The blanks as written (tabs stay tabs), cut short or padded with spaces.
    std::string blanks = line.substr(f.end, std::min(gap, static_cast<size_t>(newGap)));
    blanks.resize(static_cast<size_t>(newGap), ' ');
    return line.substr(0, f.start) + text + blanks + line.substr(rest);
}

std::string insertAfter(const std::string& line, size_t valueEnd, const std::string& word, long column) {
    const size_t gap = blanksFrom(line, valueEnd);
    const size_t rest = valueEnd + gap;
    const long pad = std::max<long>(2, column - static_cast<long>(valueEnd));
    std::string out = line.substr(0, valueEnd) + std::string(static_cast<size_t>(pad), ' ') + word;
    if (rest >= line.size())
        return out;
    // When the new word covers the old blanks, what follows moves right and keeps one space before
    // it.
    const long newGap = std::max<long>(1, static_cast<long>(rest) - static_cast<long>(out.size()));
    return out + std::string(static_cast<size_t>(newGap), ' ') + line.substr(rest);
}

std::string withoutCr(const std::string& line, bool& cr) {
    cr = !line.empty() && line.back() == '\r';
    return cr ? line.substr(0, line.size() - 1) : line;
}

bool musicalField(const std::string& line, const Field& f) {
    return line.substr(f.start, f.end - f.start).find(':') != std::string::npos;
}

// Negative rows are written as plain numbers even when musical is set.
std::string positionText(int row, bool musical) {
    return musical && row >= 0 ? formatPosition(row) : std::to_string(row);
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string valueText(float value) {
    const std::string shortest = formatValue(value);
    if (shortest.find('e') == std::string::npos || std::fabs(value) < 1e-4f || std::fabs(value) >= 1e9f)
        return shortest;
    char buf[64];
    // Takes the fewest decimals that read back to the same bits: 10 already passes with none. If
    // 12 are not enough, the exponent form stays.
    for (int decimals = 0; decimals <= 12; decimals++) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(value));
        const float back = std::strtof(buf, nullptr);
        if (sameBits(back, value))
            return buf;
    }
    return shortest;
}

} // namespace script_words
