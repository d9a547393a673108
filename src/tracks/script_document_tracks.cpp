// ScriptDocument's edits of tracks and sections: adding, renaming and deleting a track, and the
// sections' rows and names.
#include "script_document.h"

#include "script_words.h"

#include <algorithm>

using namespace script_words;

// Changes a track script by editing its text lines in place, so comments and layout around a
// change stay. Each operation hands edit() a label and a lambda, which refuses bad arguments by
// returning false before it touches lines. parsed and layout share one index per track, and marks
// holds the sections. Their line numbers count from 1 but lines counts from 0, so a line number
// used as an index means the place just below that line.
bool ScriptDocument::addTrack(const std::string& name) {
    return edit("add track", [&] {
        if (findTrack(name) >= 0)
            return false;
        const size_t colon = name.find(':');
        int after = -1; // index of the line the new track goes under
        if (colon != std::string::npos) {
            const std::string prefix = name.substr(0, colon + 1);
            for (size_t i = 0; i < parsed.size(); i++) {
                if (parsed[i].name.compare(0, prefix.size(), prefix) == 0)
                    after = std::max(after, layout[i].keys.empty() ? parsed[i].line : layout[i].keys.back());
            }
        }
        if (lines.empty())
            insertLines(0, {""});
        const std::string nl = newline();
        const std::string header = "track " + quoteTrackName(name) + nl;
        if (after >= 0) {
            insertLines(static_cast<size_t>(after), {nl, header});
        } else if (!lines.empty() && lines.back().empty()) {
            // The text ends with a newline: the new track goes before that last, empty piece.
            insertLines(lines.size() - 1, {nl, header});
        } else {
            // The last piece has text but no line ending yet, so it gets one before more lines
            // follow; the closing "" ends the text with a newline.
            lines.back() += nl;
            insertLines(lines.size(), {nl, header, ""});
        }
        return true;
    });
}

// Words count from 0: 0 is the keyword, 1 a track's name or a section's position, 2 a section's
// name. The '\r' comes off first so that it does not join the last word. lineNumber must be valid,
// as it is not checked here.
bool ScriptDocument::rewriteField(int lineNumber, size_t field, const std::string& text) {
    std::string& raw = lines[lineNumber - 1];
    bool cr = false;
    const std::string line = withoutCr(raw, cr);
    const std::vector<Field> f = keyFields(line);
    if (f.size() <= field)
        return false;
    raw = replaceField(line, f[field], text) + (cr ? "\r" : "");
    return true;
}

// A name already in use is refused, and that includes the track's own present name.
bool ScriptDocument::renameTrack(int track, const std::string& name) {
    return edit("rename track", [&] {
        if (track < 0 || track >= static_cast<int>(parsed.size()) || name.empty() || findTrack(name) >= 0)
            return false;
        return rewriteField(parsed[track].line, 1, quoteTrackName(name));
    });
}

bool ScriptDocument::deleteTrack(int track) {
    return edit("delete track", [&] {
        if (track < 0 || track >= static_cast<int>(parsed.size()))
            return false;
        const int count = lineCount();
        const auto firstWord = [&](int i) {
            bool cr = false;
            const std::string line = withoutCr(lines[i], cr);
            const std::vector<Field> f = keyFields(line);
            return f.empty() ? std::string() : line.substr(f[0].start, f[0].end - f[0].start);
        };
        const int header = parsed[track].line - 1;
        // Only comment lines that touch the header go with it; a blank line ends the search.
        int first = header;
        while (first > 0 && commentLine(lines[first - 1]))
            first--;
        // Up to the next track, less the comment lines that lead its header.
        int end = header + 1;
        while (end < count && firstWord(end) != "track")
            end++;
        if (end < count) {
            while (end > header + 1 && commentLine(lines[end - 1]))
                end--;
        } else {
            // The last track: the blank lines that parted it from the one before go with it.
            while (first > 0 && blankLine(lines[first - 1]))
                first--;
        }
        // Going backwards keeps the indexes still to visit valid while lines vanish. Section lines
        // inside the range stay, since they do not belong to the track.
        for (int i = end - 1; i >= first; i--) {
            if (firstWord(i) != "section")
                eraseLine(static_cast<size_t>(i));
        }
        return true;
    });
}

// except is the index of a section to ignore, so that one can be moved onto its own row; -1
// ignores none.
bool ScriptDocument::sectionRowTaken(int row, int except) const {
    for (size_t i = 0; i < marks.size(); i++) {
        if (static_cast<int>(i) != except && marks[i].row == row)
            return true;
    }
    return false;
}

bool ScriptDocument::addSection(int row, const std::string& name) {
    return edit("add section", [&] {
        if (name.empty() || sectionRowTaken(row, -1))
            return false;
        const std::string nl = newline();
        if (marks.empty()) {
            // Above the first line that is neither blank nor a comment, parted from a track by a blank.
            const int count = lineCount();
            int at = 0;
            while (at < count && (blankLine(lines[at]) || commentLine(lines[at])))
                at++;
            const std::string line = "section " + positionText(row, true) + " " + quoteTrackName(name) + nl;
            if (at < count) {
                insertLines(static_cast<size_t>(at), {line, nl});
            } else {
                if (lines.empty())
                    insertLines(0, {""});
                if (!lines.back().empty()) {
                    lines.back() += nl;
                    insertLines(lines.size(), {""});
                }
                insertLines(lines.size() - 1, {line});
            }
            return true;
        }
        // After the section nearest before it, else before the first; in that neighbour's layout.
        int near = -1;
        // marks need not be in row order here. With rows 0, 64 and 128, a new row 100 picks 64 and
        // goes below its line; a row under all of them picks the smallest and goes above it.
        for (size_t i = 0; i < marks.size(); i++) {
            if (marks[i].row <= row && (near < 0 || marks[i].row >= marks[near].row))
                near = static_cast<int>(i);
        }
        int at = 0;
        if (near < 0) {
            near = 0;
            for (size_t i = 0; i < marks.size(); i++) {
                if (marks[i].row < marks[near].row)
                    near = static_cast<int>(i);
            }
            at = marks[near].line - 1;
        } else {
            at = marks[near].line;
        }
        bool cr = false;
        const std::string model = withoutCr(lines[marks[near].line - 1], cr);
        const std::vector<Field> f = keyFields(model);
        std::string line = model.substr(0, f[1].start) + positionText(row, musicalField(model, f[1]));
        // Starts the name in the neighbour's column, after one space at least. In "section 64
        // Intro" the name is at column 13, so "section 128", 11 characters long, gets 2 spaces.
        line += std::string(static_cast<size_t>(std::max<long>(1, static_cast<long>(f[2].start) -
                                                                      static_cast<long>(line.size()))),
                            ' ');
        insertLines(static_cast<size_t>(at), {line + quoteTrackName(name) + nl});
        return true;
    });
}

// Only the position word changes; the line keeps its place in the text even when the section
// passes another.
bool ScriptDocument::moveSection(int index, int row) {
    return edit("move section", [&] {
        if (index < 0 || index >= static_cast<int>(marks.size()) || sectionRowTaken(row, index))
            return false;
        bool cr = false;
        const std::string line = withoutCr(lines[marks[index].line - 1], cr);
        return rewriteField(marks[index].line, 1, positionText(row, musicalField(line, keyFields(line)[1])));
    });
}

bool ScriptDocument::renameSection(int index, const std::string& name) {
    return edit("rename section", [&] {
        if (index < 0 || index >= static_cast<int>(marks.size()) || name.empty())
            return false;
        return rewriteField(marks[index].line, 2, quoteTrackName(name));
    });
}

// Comment lines above the section stay, unlike in deleteTrack.
bool ScriptDocument::deleteSection(int index) {
    return edit("delete section", [&] {
        if (index < 0 || index >= static_cast<int>(marks.size()))
            return false;
        eraseLine(static_cast<size_t>(marks[index].line - 1));
        return true;
    });
}
