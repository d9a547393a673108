/*
 * Pairs a compiler's messages with the source text they point at. formatShaderLog cuts the source
 * and the log into lines, has sourceLineOf take the line number and message from a log line, and
 * shows the source through numbered. A log line of unknown form is passed on whole; only blank
 * ones are dropped.
 */
#include "shader_log.h"

#include "split_text.h"

#include <cstdlib>
#include <vector>

namespace {

// The lines without their "\n" or "\r\n"; a final newline starts no line of its own.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines = splitOn(text, '\n');
    // splitOn returns at least one piece, so back() is valid even for empty text, which ends up as
    // no lines at all.
    if (lines.back().empty()) {
        lines.pop_back();
    }
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
    }
    return lines;
}

size_t skipDigits(const std::string& s, size_t at) {
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        ++at;
    }
    return at;
}

// Reads "S:L(C): rest", "S:L: rest" or "ERROR: S:L: rest"; the line L (from 1) and the rest, or 0.
int sourceLineOf(const std::string& logLine, std::string& rest) {
    size_t at = 0;
    for (const char* prefix : {"ERROR: ", "WARNING: "}) {
        const std::string p = prefix;
        if (logLine.compare(0, p.size(), p) == 0) {
            at = p.size();
        }
    }
    size_t end = skipDigits(logLine, at);
    if (end == at || end >= logLine.size() || logLine[end] != ':') {
        return 0;
    }
    const size_t lineStart = end + 1;
    end = skipDigits(logLine, lineStart);
    // At most seven digits, so that atoi stays within an int.
    if (end == lineStart || end - lineStart > 7) {
        return 0;
    }
    const int line = std::atoi(logLine.substr(lineStart, end - lineStart).c_str());
    if (end < logLine.size() && logLine[end] == '(') {
        end = skipDigits(logLine, end + 1);
        if (end >= logLine.size() || logLine[end] != ')') {
            return 0;
        }
        ++end;
    }
    if (end >= logLine.size() || logLine[end] != ':') {
        return 0;
    }
    ++end;
    while (end < logLine.size() && logLine[end] == ' ') {
        ++end;
    }
    rest = logLine.substr(end);
    return line;
}

// Pads the number to four places so the bars line up; a longer number is kept whole and moves its
// bar to the right.
std::string numbered(int line, const std::string& text) {
    std::string number = std::to_string(line);
    if (number.size() < 4) {
        number.insert(0, 4 - number.size(), ' ');
    }
    return number + " | " + text + "\n";
}

} // namespace

std::string formatShaderLog(const std::string& fileName, const std::string& source, const std::string& log) {
    const std::vector<std::string> sourceLines = splitLines(source);
    std::string text = fileName + ": does not compile\n";
    for (const std::string& logLine : splitLines(log)) {
        if (logLine.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        std::string rest;
        const int line = sourceLineOf(logLine, rest);
        if (line <= 0) {
            text += fileName + ": " + logLine + "\n";
            continue;
        }
        text += fileName + ":" + std::to_string(line) + ": " + rest + "\n";
        const size_t count = sourceLines.size();
        if (line >= 2 && static_cast<size_t>(line - 1) <= count) {
            text += numbered(line - 1, sourceLines[line - 2]);
        }
        if (static_cast<size_t>(line) <= count) {
            text += numbered(line, sourceLines[line - 1]);
        }
    }
    return text;
}
