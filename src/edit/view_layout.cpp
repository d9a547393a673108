/*
 * Turns a ViewLayout into lines of text and back, and picks which of two files to read or write.
 * Saving formats the whole layout first, then tries the file beside the script and falls back to
 * the state folder; loading compares the two files' modification times and parses one of them. The
 * parser checks the first line, cuts later ones into a key and a rest, and hands them to takeLine,
 * which stores the value or returns the reason for a complaint. formatViewLayout and takeLine must
 * agree on keys and ranges, or a saved layout will not read back.
 */
#include "view_layout.h"

#include "file_reader.h"
#include "file_writer.h"
#include "path_names.h"
#include "state_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace {

// A view file is a few hundred bytes; anything near this is not one.
constexpr size_t MAX_VIEW_BYTES = MIB;

// Exactly two words with one space between: parseViewLayout splits the first line into words and
// compares the first two, joined by a space, with this.
const char* const HEADER = "velkra view";

// Numbers as the C locale writes them, whatever the process's locale: the file travels.
std::string number(double value) {
    // The shortest form that reads back to the same double, at most 24 characters, so 32 are
    // enough and a saved zoom compares equal after loading.
    char text[32];
    const auto done = std::to_chars(text, text + sizeof text, value);
    return std::string(text, done.ptr);
}

// A limit as a person writes it in a message: 1000000000, not 1e+09.
std::string plain(double value) {
    // Fixed notation spells out the zeros an exponent would stand for: the largest double takes
    // 309 digits, hence the far larger buffer than in number().
    char text[400];
    const auto done = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, done.ptr);
}

// The token must be used up to its end: "12px" stops at the p and is refused, as is a value too
// big for a long. out may already hold 12 by then, so use it only after true.
bool wholeNumber(const std::string& token, long& out) {
    const char* end = token.data() + token.size();
    const auto done = std::from_chars(token.data(), end, out);
    return !token.empty() && done.ec == std::errc() && done.ptr == end;
}

bool realNumber(const std::string& token, double& out) {
    const char* end = token.data() + token.size();
    const auto done = std::from_chars(token.data(), end, out, std::chars_format::general);
    // from_chars also accepts "inf" and "nan"; isfinite keeps them out, so the range checks in
    // takeLine see ordinary numbers.
    return !token.empty() && done.ec == std::errc() && done.ptr == end && std::isfinite(out);
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string w; in >> w;)
        all.push_back(w);
    return all;
}

// Keeps the first place of a repeated name. Order matters because operator== compares the lists
// element by element.
void addOnce(std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(name);
}

long long mtimeNs(const std::string& path) {
    struct stat st;
    // A file that cannot be examined gets -1, which makes it older than one with an ordinary date.
    // Nanoseconds tell apart two saves made within the same second.
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// One line's meaning; "" when it was taken, else why it is left out.
std::string takeLine(const std::string& key, const std::string& rest, ViewLayout& layout) {
    const std::vector<std::string> args = words(rest);
    // The field is assigned after both checks have passed, so "panel -5" yields a complaint and
    // leaves the height as it was.
    const auto pixels = [&](int& field) -> std::string {
        long n = 0;
        if (args.size() != 1 || !wholeNumber(args[0], n))
            return key + " needs one whole number of pixels";
        if (n < 0 || n > ViewLayout::MAX_PIXELS)
            return key + " " + args[0] + " is out of range (0 to " + std::to_string(ViewLayout::MAX_PIXELS) +
                   ")";
        field = static_cast<int>(n);
        return "";
    };
    if (key == "panel")
        return pixels(layout.panelHeight);
    if (key == "names")
        return pixels(layout.namesWidth);
    if (key == "curve")
        return pixels(layout.curveHeight);
    if (key == "zoom" || key == "scroll") {
        // Both keys share one path and differ in their limits and target: "zoom 100" is answered
        // with "zoom 100 is out of range (0.05 to 64)".
        const bool zoom = key == "zoom";
        const double low = zoom ? ViewLayout::MIN_ZOOM : -ViewLayout::MAX_SCROLL;
        const double high = zoom ? ViewLayout::MAX_ZOOM : ViewLayout::MAX_SCROLL;
        double v = 0.0;
        if (args.size() != 1 || !realNumber(args[0], v))
            return key + " needs one number";
        if (v < low || v > high)
            return key + " " + args[0] + " is out of range (" + plain(low) + " to " + plain(high) + ")";
        (zoom ? layout.zoom : layout.scroll) = v;
        return "";
    }
    // Names are taken from rest, not from args, so spaces inside them survive. A second "chosen"
    // line replaces the first, while "fold" and "armed" lines add up.
    if (key == "fold" || key == "armed" || key == "chosen") {
        if (rest.empty())
            return key + " needs a name";
        if (key == "chosen")
            layout.chosen = rest;
        else
            addOnce(key == "fold" ? layout.folded : layout.armed, rest);
        return "";
    }
    if (key == "filter") {
        // An empty rest is accepted here, unlike for names: it means no filter.
        layout.filter = rest;
        return "";
    }
    if (key == "bookmark") {
        long slot = 0, row = 0;
        // The count is tested first, so args[0] and args[1] exist when they are read.
        if (args.size() != 2 || !wholeNumber(args[0], slot) || !wholeNumber(args[1], row))
            return "bookmark needs a slot and a row";
        if (slot < 1 || slot > ViewLayout::BOOKMARKS)
            return "bookmark slot " + args[0] + " is out of range (1 to " +
                   std::to_string(ViewLayout::BOOKMARKS) + ")";
        if (row < 0 || row > ViewLayout::MAX_ROW)
            return "bookmark row " + args[1] + " is out of range (0 to " +
                   std::to_string(ViewLayout::MAX_ROW) + ")";
        // Slots count from 1 and the array from 0: "bookmark 3 128" puts 128 at index 2.
        layout.bookmarks[static_cast<size_t>(slot - 1)] = row;
        return "";
    }
    if (key == "loop") {
        double start = 0.0, end = 0.0;
        if (args.size() != 3 || !realNumber(args[0], start) || !realNumber(args[1], end) ||
            (args[2] != "on" && args[2] != "off"))
            return "loop needs a start and an end in seconds and on or off";
        // Together the three tests bound both ends, since start lies below end and end is at most
        // 86400. Equal marks are refused.
        if (start < 0.0 || end > ViewLayout::MAX_SECONDS || !(start < end))
            return "loop " + args[0] + " " + args[1] +
                   " is out of range (0 <= start < end <= " + plain(ViewLayout::MAX_SECONDS) + ")";
        layout.loopStart = start;
        layout.loopEnd = end;
        // The marks are kept even with "off", so a loop that was switched off can be turned on
        // again later.
        layout.looping = args[2] == "on";
        return "";
    }
    return "unknown line \"" + key + "\"";
}

} // namespace

bool ViewLayout::operator==(const ViewLayout& o) const {
    // A new field has to be added here as well as in formatViewLayout and takeLine; left out here,
    // two layouts differing just in it would compare equal.
    return panelHeight == o.panelHeight && namesWidth == o.namesWidth && curveHeight == o.curveHeight &&
           zoom == o.zoom && scroll == o.scroll && folded == o.folded && chosen == o.chosen &&
           armed == o.armed && filter == o.filter && bookmarks == o.bookmarks && loopStart == o.loopStart &&
           loopEnd == o.loopEnd && looping == o.looping;
}

std::string formatViewLayout(const ViewLayout& layout) {
    std::string text = std::string(HEADER) + " " + std::to_string(ViewLayout::VERSION) + "\n";
    const auto line = [&](const std::string& key, const std::string& value) {
        text += key + " " + value + "\n";
    };
    if (layout.panelHeight != 0)
        line("panel", std::to_string(layout.panelHeight));
    if (layout.namesWidth != 0)
        line("names", std::to_string(layout.namesWidth));
    if (layout.curveHeight != 0)
        line("curve", std::to_string(layout.curveHeight));
    // Tests whether a value is present, not whether it is zero: a scroll of 0 is still written,
    // while an unset one leaves no line.
    if (layout.zoom)
        line("zoom", number(*layout.zoom));
    if (layout.scroll)
        line("scroll", number(*layout.scroll));
    // Names run to the end of their line; one with a line break in it could not be read back.
    const auto name = [&](const std::string& key, const std::string& value) {
        // An empty name is skipped because takeLine would complain about a "fold" line without
        // one.
        if (!value.empty() && value.find_first_of("\r\n") == std::string::npos)
            line(key, value);
    };
    for (const std::string& group : layout.folded)
        name("fold", group);
    name("chosen", layout.chosen);
    for (const std::string& track : layout.armed)
        name("armed", track);
    name("filter", layout.filter);
    for (int slot = 1; slot <= ViewLayout::BOOKMARKS; slot++) {
        const long row = layout.bookmarks[static_cast<size_t>(slot - 1)];
        if (row >= 0)
            line("bookmark", std::to_string(slot) + " " + std::to_string(row));
    }
    // The same condition takeLine demands, so marks that form no loop leave no line to be refused
    // on loading.
    if (layout.loopStart < layout.loopEnd)
        line("loop",
             number(layout.loopStart) + " " + number(layout.loopEnd) + (layout.looping ? " on" : " off"));
    return text;
}

ViewLayout parseViewLayout(const std::string& text, const std::string& fileName,
                           std::vector<std::string>& complaints) {
    ViewLayout layout;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines and remarks are skipped, so the number in a complaint matches
        // what an editor shows.
        number++;
        // A file edited on another system may end its lines in CR LF; trailing blanks mean nothing.
        const size_t last = line.find_last_not_of(" \t\r");
        // A line of nothing but blanks gives npos and is erased from 0, which empties it.
        line.erase(last == std::string::npos ? 0 : last + 1);
        const std::string where = fileName + ":" + std::to_string(number) + ": ";
        if (number == 1) {
            const std::vector<std::string> head = words(line);
            long version = 0;
            if (head.size() != 3 || head[0] + " " + head[1] != HEADER || !wholeNumber(head[2], version)) {
                complaints.push_back(where + "not a velkra view file (its first line is not \"" + HEADER +
                                     " " + std::to_string(ViewLayout::VERSION) +
                                     "\"); the whole file ignored");
                return ViewLayout{};
            }
            if (version != ViewLayout::VERSION) {
                complaints.push_back(where + "a view file of version " + head[2] + ", this velkra reads " +
                                     std::to_string(ViewLayout::VERSION) + "; the whole file ignored");
                // Returns at once, since lines of another version might mean something else under
                // the same keys.
                return ViewLayout{};
            }
            continue;
        }
        const size_t start = line.find_first_not_of(" \t");
        // A # starts a remark only as the first non-blank character; further along it belongs to
        // the name or filter.
        if (start == std::string::npos || line[start] == '#')
            continue;
        const size_t keyEnd = line.find_first_of(" \t", start);
        // "fold  Main lights" gives the key "fold" and the rest "Main lights": blanks between the
        // two are dropped, those within the rest stay.
        const std::string key =
            line.substr(start, keyEnd == std::string::npos ? std::string::npos : keyEnd - start);
        const size_t restStart =
            keyEnd == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", keyEnd);
        const std::string rest = restStart == std::string::npos ? "" : line.substr(restStart);
        const std::string problem = takeLine(key, rest, layout);
        if (!problem.empty())
            complaints.push_back(where + problem + "; ignored");
    }
    return layout;
}

std::string viewFileBeside(const std::string& script) {
    return script + ".view";
}

std::string viewFileInState(const std::string& script) {
    const std::string state = userStateFolder();
    return state.empty() ? "" : state + "/" + stateNameFor(script) + ".view";
}

ViewLayout loadViewLayout(const std::string& script, std::vector<std::string>& complaints,
                          std::string* readFrom) {
    // A session that could not write beside the script wrote under the state folder: the newer of
    // the two is the last session's.
    std::string path = viewFileBeside(script);
    const std::string state = viewFileInState(script);
    // Strictly newer: with equal times, or with neither file there, the path beside the script
    // stands.
    if (!state.empty() && mtimeNs(state) > mtimeNs(path))
        path = state;
    // Cleared before the read, so a failed one leaves "" and not the caller's old value.
    if (readFrom)
        readFrom->clear();
    std::string text, error;
    ReadOutcome outcome = ReadOutcome::READ;
    if (!readWholeFile(path, text, error, MAX_VIEW_BYTES, &outcome)) {
        if (outcome != ReadOutcome::ABSENT)
            complaints.push_back(path + ": cannot be read (" + error + "); ignored");
        return ViewLayout{};
    }
    // Set before parsing, so the file is named even when its first line makes the parser ignore
    // it.
    if (readFrom)
        *readFrom = path;
    return parseViewLayout(text, path, complaints);
}

bool saveViewLayout(const std::string& script, const ViewLayout& layout, std::string& writtenTo,
                    std::string& error) {
    const std::string text = formatViewLayout(layout);
    writtenTo = viewFileBeside(script);
    if (writeFileAtomically(writtenTo, text, error))
        return true;
    const std::string state = viewFileInState(script);
    std::string stateError;
    if (state.empty()) {
        writtenTo.clear();
        return false;
    }
    // The folder is made first because it may not exist yet; if that fails, the write is not tried
    // and stateError tells why.
    if (!makeUserStateFolder(folderOf(state), stateError) || !writeFileAtomically(state, text, stateError)) {
        // Appended to the first failure, so the message gives the reasons for both places.
        error += ", nor under " + folderOf(state) + " (" + stateError + ")";
        writtenTo.clear();
        return false;
    }
    // On this path error is not cleared here, so go by the returned value. Being written last,
    // this file is normally the newer one and loadViewLayout picks it over an older one beside the
    // script.
    writtenTo = state;
    return true;
}
