/*
 * Turns script text into tracks of keys and back again. parseScript cuts the text into lines and
 * hands them in order to one ScriptParse, which splits each into tokens and picks a handler by the
 * first one; the handlers append to the caller's vectors and share the current track, the default
 * interpolation and the skipping flag. The readers of positions, values and keys return a problem
 * as text, empty on success, and fail adds file and line. A script with an error yields no tracks
 * at all. writeScript goes the other way with the same names and escapes.
 */
#include "track_script.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "device.h"
#include "split_text.h"

namespace {

// Indexed by the numeric value of key_type, so the order here must match the enumeration. The
// count 4 is repeated in parseInterp, interpolationName and writeScript, and writeScript's padding
// needs each name to be at most 8 characters long.
const char* const INTERP_NAMES[] = {"step", "linear", "smooth", "ramp"};
// Longest file name most file systems take; a longer track would not get its own file.
constexpr size_t MAX_FILE_NAME = 255;
constexpr size_t MAX_ERRORS = 20;

// The text has its escapes already resolved; quoted is kept because a quoted word never counts as
// a keyword, a position or an interpolation. A quoted token can be empty, a bare one holds at
// least one character.
struct Token {
    std::string text;
    bool quoted = false;
};

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string hexByte(unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", c);
    return buf;
}

// Splits a line into tokens: bare words end at a blank or "#", quoted ones take \" \\ and \xHH
// escapes; "#" outside quotes starts a comment. Empty problem on success.
std::string tokenize(const std::string& line, std::vector<Token>& tokens) {
    size_t i = 0;
    while (i < line.size()) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (isSpace(line[i])) {
            i++;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            Token t;
            t.quoted = true;
            for (i++;; i++) {
                if (i >= line.size())
                    return "unterminated quoted name";
                // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fall under
                // the control character test.
                const unsigned char q = static_cast<unsigned char>(line[i]);
                if (q == '"')
                    break;
                if (q < 0x20 || q == 0x7f)
                    return "control character " + hexByte(q) + " in a quoted name (write it as \\x" +
                           hexByte(q).substr(2) + ")";
                if (q != '\\') {
                    t.text += static_cast<char>(q);
                    continue;
                }
                if (i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    t.text += line[++i];
                } else if (i + 3 < line.size() && line[i + 1] == 'x' && hexDigit(line[i + 2]) >= 0 &&
                           hexDigit(line[i + 3]) >= 0) {
                    // \x41 gives 4 * 16 + 1 = 65, the letter A.
                    const int v = hexDigit(line[i + 2]) * 16 + hexDigit(line[i + 3]);
                    // trackLine passes the name on as a C string, which a zero byte would cut
                    // short.
                    if (v == 0)
                        return "a track name cannot hold the byte \\x00";
                    t.text += static_cast<char>(v);
                    i += 3;
                } else {
                    return "bad escape in a quoted name (use \\\", \\\\ or \\xHH)";
                }
            }
            i++;
            // Without this, "a"b would be read as two tokens. A comment may follow the closing
            // quote directly.
            if (i < line.size() && !isSpace(line[i]) && line[i] != '#')
                return "a quoted name must be followed by a blank";
            tokens.push_back(t);
        } else {
            Token t;
            // A # ends the word even without a blank before it: a#b is the word a and a comment,
            // which is why needsQuotes asks for quotes around such a name.
            while (i < line.size() && !isSpace(line[i]) && line[i] != '#') {
                const unsigned char b = static_cast<unsigned char>(line[i]);
                if (b < 0x20 || b == 0x7f)
                    return "unexpected control character " + hexByte(b);
                if (b == '"')
                    return "unexpected quote in '" + t.text + "' (quote the whole name)";
                t.text += line[i++];
            }
            tokens.push_back(t);
        }
    }
    return "";
}

bool allDigits(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Parses "ROW" (an integer, may be negative) or "BAR:BEAT[:ROW]"; empty problem on success.
std::string parsePosition(const std::string& s, int& row) {
    const std::string expected =
        "bad position '" + s + "' (expected a row like 120 or bar:beat[:row] like 12:3)";
    const size_t colon = s.find(':');
    if (colon == std::string::npos) {
        const bool negative = !s.empty() && s[0] == '-';
        if (!allDigits(negative ? s.substr(1) : s))
            return expected;
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // be taken for this number's.
        errno = 0;
        const long long v = std::strtoll(s.c_str(), nullptr, 10);
        if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
            return "row " + s + " is out of the 32-bit range";
        row = static_cast<int>(v);
        return "";
    }
    const std::vector<std::string> parts = splitOn(s, ':');
    if (parts.size() > 3)
        return expected;
    for (const std::string& p : parts) {
        // The limit of 10 digits, leading zeros included, keeps stoll from throwing and the sum
        // below within long long.
        if (!allDigits(p) || p.size() > 10)
            return expected;
    }
    const long long bar = std::stoll(parts[0]);
    const long long beat = std::stoll(parts[1]);
    const long long sub = parts.size() == 3 ? std::stoll(parts[2]) : 0;
    if (beat >= BEATS_PER_BAR)
        return "beat " + parts[1] + " in '" + s + "' is past the bar (beats 0 to 3)";
    if (sub >= ROWS_PER_BEAT)
        return "row " + parts[2] + " in '" + s + "' is past the beat (rows 0 to 7)";
    // With 4 beats to a bar and 8 rows to a beat, 12:3:5 is 12 * 32 + 3 * 8 + 5 = 413. No part can
    // be negative, so only the upper bound needs a check.
    const long long v = bar * ROWS_PER_BAR + beat * ROWS_PER_BEAT + sub;
    if (v > INT32_MAX)
        return "position " + s + " is out of the 32-bit range";
    row = static_cast<int>(v);
    return "";
}

std::string parseValue(const std::string& s, float& value) {
    // strtof also reads hexadecimal, "inf" and "nan"; a script's values are decimal numbers only.
    const size_t exponent = s.find_first_of("eE");
    const std::string mantissa = s.substr(0, exponent);
    const bool decimal = !s.empty() && s.find_first_not_of("+-.0123456789eE") == std::string::npos &&
                         mantissa.find_first_of("0123456789") != std::string::npos;
    char* end = nullptr;
    // strtof stops where the number ends, so the test of end refuses allowed characters in a wrong
    // order: '1-2' stops at the minus and '1e' at the e. A number too large for a float comes back
    // as infinity and fails the magnitude test.
    const float v = decimal ? std::strtof(s.c_str(), &end) : 0.0f;
    if (!decimal || end != s.c_str() + s.size())
        return "bad value '" + s + "' (expected a decimal number like 0.5 or -2e3)";
    // Interpolation takes the difference of two neighbouring keys in single precision: with both
    // within +-1e38 it stays below the largest float (3.4e38), so no curve between keys turns
    // into infinity or NaN.
    if (!(std::fabs(v) <= MAX_KEY_VALUE))
        return "value '" + s +
               "' is beyond +-1e38 (the difference of two keys must stay a finite single-precision number)";
    // 1e-60 reads as 0 though its mantissa has a nonzero digit, so it is refused; 0e5 and -0.0 are
    // true zeros and pass.
    if (v == 0.0f && mantissa.find_first_of("123456789") != std::string::npos)
        return "value '" + s +
               "' is too small for single precision and would read as 0 (write 0 if 0 is meant)";
    value = v;
    return "";
}

bool parseInterp(const std::string& s, key_type& type) {
    for (int i = 0; i < 4; i++) {
        if (s == INTERP_NAMES[i]) {
            type = static_cast<key_type>(i);
            return true;
        }
    }
    return false;
}

std::string badInterp(const std::string& s) {
    return "unknown interpolation '" + s + "' (use step, linear, smooth or ramp)";
}

// Asks for quotes wherever tokenize would end or refuse a bare word, and also for bytes from 0x80
// up, which quoteName writes as escapes. A backslash alone needs none, since a bare word takes it
// literally.
bool needsQuotes(const std::string& name) {
    if (name.empty())
        return true;
    for (unsigned char c : name) {
        if (c <= 0x20 || c >= 0x7f || c == '#' || c == '"')
            return true;
    }
    return false;
}

// The result is plain ASCII: the UTF-8 bytes C3 A9 come out as \xC3\xA9. tokenize takes exactly
// two digits after \x, so a letter such as a or f behind them is not drawn into the escape.
std::string quoteName(const std::string& name) {
    if (!needsQuotes(name))
        return name;
    std::string out = "\"";
    for (unsigned char c : name) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\x" + hexByte(c).substr(2);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// One script's parse: what it has seen so far and where its results go. Each kind of line has its
// handler; a problem is reported once and the lines after it are passed over up to the next header.
struct ScriptParse {
    ScriptParse(const std::string& fileName, std::vector<ScriptTrack>& tracks,
                std::vector<std::string>& errors, std::vector<ScriptSection>* sections,
                std::vector<ScriptTrackLines>* lines)
        : fileName(fileName), tracks(tracks), errors(errors), sections(sections), lines(lines) {}

    // Held by reference, so the caller's name and vectors must outlive the parse. sections and
    // lines may be null when the caller does not want them; section lines are still checked then.
    const std::string& fileName;
    std::vector<ScriptTrack>& tracks;
    std::vector<std::string>& errors;
    std::vector<ScriptSection>* sections;
    std::vector<ScriptTrackLines>* lines;
    // Only accepted headers are entered, so a header refused for another reason does not make a
    // later one with its name a duplicate.
    std::map<std::string, int> headerLines;
    // Null before the first header and after a broken one: the keys there are still checked, but do
    // not raise a second error for the same mistake.
    ScriptTrack* current = nullptr;
    key_type defaultType = KEY_STEP;
    bool headerSeen = false;
    bool skipping = false; // after an error, until the next track header
    int lineNo = 0;

    // Only records the problem and starts the skipping; the handler must return by itself
    // afterwards.
    void fail(const std::string& problem) {
        errors.push_back(fileName + ":" + std::to_string(lineNo) + ": " + problem);
        skipping = true;
    }
    void line(const std::string& text);
    void trackLine(const std::vector<Token>& tokens);
    void sectionLine(const std::vector<Token>& tokens);
    void keyLine(const std::vector<Token>& tokens);
    std::string readKey(const std::vector<Token>& tokens, track_key& key) const;
};

void ScriptParse::line(const std::string& text) {
    std::vector<Token> tokens;
    // Lines are split even while skipping, since only their tokens tell a header. A header that
    // itself fails to split does not end the skipping, and its problem is not reported then.
    const std::string problem = tokenize(text, tokens);
    // After an error the lines up to the next track header are passed over unread: what they would
    // report (keys of the wrong track, rows out of order) is mostly the first error again.
    const bool header = problem.empty() && !tokens.empty() && !tokens[0].quoted && tokens[0].text == "track";
    if (skipping && !header)
        return;
    // Cleared before the dispatch, because a handler that fails sets it again.
    skipping = false;
    if (!problem.empty())
        fail(problem);
    else if (tokens.empty())
        return;
    else if (header)
        trackLine(tokens);
    else if (!tokens[0].quoted && tokens[0].text == "section")
        sectionLine(tokens);
    else
        keyLine(tokens);
}

void ScriptParse::trackLine(const std::vector<Token>& tokens) {
    // Cleared first, so that each early return below leaves no track for keys to land in.
    current = nullptr;
    headerSeen = true;
    if (tokens.size() < 2 || tokens.size() > 3) {
        fail("expected 'track NAME [INTERPOLATION]'");
        return;
    }
    defaultType = KEY_STEP;
    if (tokens.size() == 3 && (tokens[2].quoted || !parseInterp(tokens[2].text, defaultType))) {
        fail(badInterp(tokens[2].text));
        return;
    }
    const std::string& name = tokens[1].text;
    const auto seen = headerLines.find(name);
    if (seen != headerLines.end()) {
        fail("track " + quoteName(name) + " is already declared on line " + std::to_string(seen->second));
        return;
    }
    char path[SYNC_PATH_MAX];
    const size_t fileNameLength = std::strlen(sync_track_path_into(path, "sync", name.c_str()));
    if (fileNameLength > MAX_FILE_NAME) {
        fail("track name too long: its file name would take " + std::to_string(fileNameLength) +
             " bytes (at most " + std::to_string(MAX_FILE_NAME) + ")");
        return;
    }
    headerLines[name] = lineNo;
    // tracks and lines grow together, so an index in lines belongs to the track at the same index.
    tracks.push_back(ScriptTrack{name, {}, lineNo});
    if (lines)
        lines->push_back(ScriptTrackLines{defaultType, {}});
    // push_back may move the earlier elements, so the pointer is taken afresh after each one;
    // nothing else may add to tracks while it is in use.
    current = &tracks.back();
}

// A named place in the music for the transport and the editor; the track files ignore it.
void ScriptParse::sectionLine(const std::vector<Token>& tokens) {
    // Sections may come in any row order and may share a row. current is left alone, so keys after
    // a section line still go to the track before it.
    ScriptSection section{0, "", lineNo};
    if (tokens.size() != 3 || tokens[1].quoted) {
        fail("expected 'section POSITION NAME'");
        return;
    }
    const std::string p = parsePosition(tokens[1].text, section.row);
    if (!p.empty()) {
        fail(p);
        return;
    }
    section.name = tokens[2].text;
    if (sections)
        sections->push_back(section);
}

// The key a key line gives, or the problem with it.
std::string ScriptParse::readKey(const std::vector<Token>& tokens, track_key& key) const {
    for (const Token& t : tokens)
        if (t.quoted)
            return "quoted text on a key line (only track names are quoted)";
    const char first = tokens[0].text[0];
    // The first character only picks the message: 12x is reported as a bad position, while linear
    // is taken for an unknown kind of line.
    const bool looksLikeKey = (first >= '0' && first <= '9') || first == '-';
    if (!looksLikeKey)
        return "expected 'track NAME' or a key 'POSITION VALUE [INTERPOLATION]', found '" + tokens[0].text +
               "'";
    if (tokens.size() < 2 || tokens.size() > 3)
        return "expected a key 'POSITION VALUE [INTERPOLATION]'";
    key = track_key{0, 0.0f, defaultType};
    std::string p = parsePosition(tokens[0].text, key.row);
    if (p.empty())
        p = parseValue(tokens[1].text, key.value);
    if (p.empty() && tokens.size() == 3 && !parseInterp(tokens[2].text, key.type))
        p = badInterp(tokens[2].text);
    return p;
}

void ScriptParse::keyLine(const std::vector<Token>& tokens) {
    track_key key{0, 0.0f, defaultType};
    const std::string p = readKey(tokens, key);
    if (!p.empty()) {
        fail(p);
        return;
    }
    if (!current) {
        if (!headerSeen)
            fail("key before the first 'track NAME' line");
        headerSeen = true;
        return;
    }
    // Equal rows are refused as well as falling ones, so a track's keys are sorted by row without
    // duplicates.
    if (!current->keys.empty() && key.row <= current->keys.back().row) {
        const auto rowText = [](int row) {
            return std::to_string(row) + (row >= 0 ? " (" + formatPosition(row) + ")" : "");
        };
        fail("row " + rowText(key.row) + " does not come after the previous key's row " +
             rowText(current->keys.back().row) + " (keys go in increasing order, one per row)");
        return;
    }
    current->keys.push_back(key);
    if (lines)
        lines->back().keys.push_back(lineNo);
}

} // namespace

bool parseScript(const std::string& text, const std::string& fileName, std::vector<ScriptTrack>& tracks,
                 std::vector<std::string>& errors, std::vector<ScriptSection>* sections,
                 std::vector<ScriptTrackLines>* lines) {
    tracks.clear();
    errors.clear();
    if (sections)
        sections->clear();
    if (lines)
        lines->clear();
    ScriptParse parse(fileName, tracks, errors, sections, lines);
    // Some editors start UTF-8 files with a byte order mark.
    const std::vector<std::string> textLines =
        splitOn(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text, '\n');
    size_t next = 0;
    for (; next < textLines.size() && errors.size() < MAX_ERRORS; next++) {
        std::string line = textLines[next];
        parse.lineNo++;
        // Windows line ends leave a carriage return here, and tokenize would refuse it as a
        // control character.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        parse.line(line);
    }
    if (errors.size() >= MAX_ERRORS && next < textLines.size())
        errors.push_back(fileName + ": too many errors, stopping here");
    if (!errors.empty()) {
        tracks.clear();
        if (sections)
            sections->clear();
        if (lines)
            lines->clear();
    }
    return errors.empty();
}

// Tries 1 to 9 significant digits, and 9 are enough for any finite float. The float nearest to one
// third comes out as 0.33333334, and 120 as 1.2e+02, a form parseValue accepts.
std::string formatValue(float value) {
    char buf[32];
    for (int digits = 1; digits <= 9; digits++) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
        const float back = std::strtof(buf, nullptr);
        // Bits, not ==: -0 must stay -0.
        if (std::memcmp(&back, &value, sizeof value) == 0)
            break;
    }
    return buf;
}

// Row 413 is bar 413 / 32 = 12; the remaining 29 rows hold beat 29 / 8 = 3, and 413 % 8 = 5 rows
// are over, giving 12:3:5. Row 408 has none over and gives 12:3.
std::string formatPosition(int row) {
    std::string s =
        std::to_string(row / ROWS_PER_BAR) + ":" + std::to_string(row % ROWS_PER_BAR / ROWS_PER_BEAT);
    if (row % ROWS_PER_BEAT != 0)
        s += ":" + std::to_string(row % ROWS_PER_BEAT);
    return s;
}

std::string quoteTrackName(const std::string& name) {
    return quoteName(name);
}

std::string interpolationName(key_type type) {
    // A negative code turns into a large unsigned number, so one comparison covers both ends of
    // the table.
    const unsigned code = static_cast<unsigned>(type);
    return code < 4 ? INTERP_NAMES[code] : std::to_string(code);
}

std::string writeScript(const std::vector<ScriptTrack>& tracks) {
    std::string out;
    for (const ScriptTrack& t : tracks) {
        if (!out.empty())
            out += "\n";
        out += "track " + quoteName(t.name) + "\n";
        // A first pass finds the widest row and value, so the columns line up. With rows 0 and 120
        // the width is 3: the first gets 3 - 1 + 2 = 4 blanks, the second 2.
        size_t rowWidth = 0, valueWidth = 0;
        for (const track_key& k : t.keys) {
            rowWidth = std::max(rowWidth, std::to_string(k.row).size());
            valueWidth = std::max(valueWidth, formatValue(k.value).size());
        }
        for (const track_key& k : t.keys) {
            const unsigned type = static_cast<unsigned>(k.type);
            std::string row = std::to_string(k.row), value = formatValue(k.value);
            std::string line = row + std::string(rowWidth - row.size() + 2, ' ') + value;
            // A code without a name is written as its number, which the parser refuses: such a script
            // fails loudly instead of building a different file.
            line += std::string(valueWidth - value.size() + 2, ' ') +
                    (type < 4 ? std::string(INTERP_NAMES[type]) : std::to_string(type));
            // tokenize drops the position as a comment, so it is there for the reader alone. The 8
            // brings it to one column: 4 blanks after step, 2 after linear.
            if (k.row >= 0 && type < 4)
                line += std::string(8 - std::strlen(INTERP_NAMES[type]), ' ') + "# " + formatPosition(k.row);
            out += line + "\n";
        }
    }
    return out;
}
