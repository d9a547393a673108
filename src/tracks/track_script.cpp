#include "track_script.h"

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

#include "device.h"
#include "path_names.h"

namespace {

const char* const INTERP_NAMES[] = {"step", "linear", "smooth", "ramp"};
// Longest file name most file systems take; a longer track would not get its own file.
constexpr size_t MAX_FILE_NAME = 255;
constexpr size_t MAX_ERRORS = 20;

struct Token {
    std::string text;
    bool quoted = false;
};

bool isSpace(char c) { return c == ' ' || c == '\t'; }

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
                    const int v = hexDigit(line[i + 2]) * 16 + hexDigit(line[i + 3]);
                    if (v == 0)
                        return "a track name cannot hold the byte \\x00";
                    t.text += static_cast<char>(v);
                    i += 3;
                } else {
                    return "bad escape in a quoted name (use \\\", \\\\ or \\xHH)";
                }
            }
            i++;
            if (i < line.size() && !isSpace(line[i]) && line[i] != '#')
                return "a quoted name must be followed by a blank";
            tokens.push_back(t);
        } else {
            Token t;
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
    const std::string expected = "bad position '" + s + "' (expected a row like 120 or bar:beat[:row] like 12:3)";
    const size_t colon = s.find(':');
    if (colon == std::string::npos) {
        const bool negative = !s.empty() && s[0] == '-';
        if (!allDigits(negative ? s.substr(1) : s))
            return expected;
        errno = 0;
        const long long v = std::strtoll(s.c_str(), nullptr, 10);
        if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
            return "row " + s + " is out of the 32-bit range";
        row = static_cast<int>(v);
        return "";
    }
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t next = s.find(':', start);
        parts.push_back(s.substr(start, next == std::string::npos ? std::string::npos : next - start));
        if (next == std::string::npos)
            break;
        start = next + 1;
    }
    if (parts.size() > 3)
        return expected;
    for (const std::string& p : parts) {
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
    const float v = decimal ? std::strtof(s.c_str(), &end) : 0.0f;
    if (!decimal || end != s.c_str() + s.size())
        return "bad value '" + s + "' (expected a decimal number like 0.5 or -2e3)";
    // Interpolation takes the difference of two neighbouring keys in single precision: with both
    // within +-1e38 it stays below the largest float (3.4e38), so no curve between keys turns
    // into infinity or NaN.
    if (!(std::fabs(v) <= MAX_KEY_VALUE))
        return "value '" + s + "' is beyond +-1e38 (the difference of two keys must stay a finite single-precision number)";
    if (v == 0.0f && mantissa.find_first_of("123456789") != std::string::npos)
        return "value '" + s + "' is too small for single precision and would read as 0 (write 0 if 0 is meant)";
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

bool needsQuotes(const std::string& name) {
    if (name.empty())
        return true;
    for (unsigned char c : name) {
        if (c <= 0x20 || c >= 0x7f || c == '#' || c == '"')
            return true;
    }
    return false;
}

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
    std::map<std::string, int> headerLines;
    // Null before the first header and after a broken one: the keys there are still checked, but do
    // not raise a second error for the same mistake.
    ScriptTrack* current = nullptr;
    key_type defaultType = KEY_STEP;
    bool headerSeen = false;
    bool skipping = false; // after an error, until the next track header
    int lineNo = 0;

    // Some editors start UTF-8 files with a byte order mark.
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos <= text.size() && errors.size() < MAX_ERRORS) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        lineNo++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto fail = [&](const std::string& problem) {
            errors.push_back(fileName + ":" + std::to_string(lineNo) + ": " + problem);
            skipping = true;
        };

        std::vector<Token> tokens;
        const std::string problem = tokenize(line, tokens);
        // After an error the lines up to the next track header are passed over unread: what they
        // would report (keys of the wrong track, rows out of order) is mostly the first error again.
        const bool header = problem.empty() && !tokens.empty() && !tokens[0].quoted && tokens[0].text == "track";
        if (skipping && !header)
            continue;
        skipping = false;
        if (!problem.empty()) {
            fail(problem);
            continue;
        }
        if (tokens.empty())
            continue;

        if (!tokens[0].quoted && tokens[0].text == "track") {
            current = nullptr;
            headerSeen = true;
            if (tokens.size() < 2 || tokens.size() > 3) {
                fail("expected 'track NAME [INTERPOLATION]'");
                continue;
            }
            defaultType = KEY_STEP;
            if (tokens.size() == 3 && (tokens[2].quoted || !parseInterp(tokens[2].text, defaultType))) {
                fail(badInterp(tokens[2].text));
                continue;
            }
            const std::string& name = tokens[1].text;
            const auto seen = headerLines.find(name);
            if (seen != headerLines.end()) {
                fail("track " + quoteName(name) + " is already declared on line " + std::to_string(seen->second));
                continue;
            }
            char path[SYNC_PATH_MAX];
            const size_t fileNameLength = std::strlen(sync_track_path_into(path, "sync", name.c_str()));
            if (fileNameLength > MAX_FILE_NAME) {
                fail("track name too long: its file name would take " + std::to_string(fileNameLength) +
                     " bytes (at most " + std::to_string(MAX_FILE_NAME) + ")");
                continue;
            }
            headerLines[name] = lineNo;
            tracks.push_back(ScriptTrack{name, {}, lineNo});
            if (lines)
                lines->push_back(ScriptTrackLines{defaultType, {}});
            current = &tracks.back();
            continue;
        }

        if (!tokens[0].quoted && tokens[0].text == "section") {
            // A named place in the music for the transport and the editor; the track files ignore it.
            ScriptSection section{0, "", lineNo};
            if (tokens.size() != 3 || tokens[1].quoted) {
                fail("expected 'section POSITION NAME'");
                continue;
            }
            const std::string p = parsePosition(tokens[1].text, section.row);
            if (!p.empty()) {
                fail(p);
                continue;
            }
            section.name = tokens[2].text;
            if (sections)
                sections->push_back(section);
            continue;
        }

        bool quoted = false;
        for (const Token& t : tokens)
            quoted = quoted || t.quoted;
        if (quoted) {
            fail("quoted text on a key line (only track names are quoted)");
            continue;
        }
        const char first = tokens[0].text[0];
        const bool looksLikeKey = (first >= '0' && first <= '9') || first == '-';
        if (!looksLikeKey) {
            fail("expected 'track NAME' or a key 'POSITION VALUE [INTERPOLATION]', found '" + tokens[0].text + "'");
            continue;
        }
        if (tokens.size() < 2 || tokens.size() > 3) {
            fail("expected a key 'POSITION VALUE [INTERPOLATION]'");
            continue;
        }
        track_key key{0, 0.0f, defaultType};
        std::string p = parsePosition(tokens[0].text, key.row);
        if (p.empty())
            p = parseValue(tokens[1].text, key.value);
        if (p.empty() && tokens.size() == 3 && !parseInterp(tokens[2].text, key.type))
            p = badInterp(tokens[2].text);
        if (!p.empty()) {
            fail(p);
            continue;
        }
        if (!current) {
            if (!headerSeen)
                fail("key before the first 'track NAME' line");
            headerSeen = true;
            continue;
        }
        if (!current->keys.empty() && key.row <= current->keys.back().row) {
            const auto rowText = [](int row) {
                return std::to_string(row) + (row >= 0 ? " (" + formatPosition(row) + ")" : "");
            };
            fail("row " + rowText(key.row) + " does not come after the previous key's row " +
                 rowText(current->keys.back().row) + " (keys go in increasing order, one per row)");
            continue;
        }
        current->keys.push_back(key);
        if (lines)
            lines->back().keys.push_back(lineNo);
    }
    if (errors.size() >= MAX_ERRORS && pos <= text.size())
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

std::string formatPosition(int row) {
    std::string s = std::to_string(row / ROWS_PER_BAR) + ":" + std::to_string(row % ROWS_PER_BAR / ROWS_PER_BEAT);
    if (row % ROWS_PER_BEAT != 0)
        s += ":" + std::to_string(row % ROWS_PER_BEAT);
    return s;
}

std::string quoteTrackName(const std::string& name) { return quoteName(name); }

std::string interpolationName(key_type type) {
    const unsigned code = static_cast<unsigned>(type);
    return code < 4 ? INTERP_NAMES[code] : std::to_string(code);
}

std::string writeScript(const std::vector<ScriptTrack>& tracks) {
    std::string out;
    for (const ScriptTrack& t : tracks) {
        if (!out.empty())
            out += "\n";
        out += "track " + quoteName(t.name) + "\n";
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
            if (k.row >= 0 && type < 4)
                line += std::string(8 - std::strlen(INTERP_NAMES[type]), ' ') + "# " + formatPosition(k.row);
            out += line + "\n";
        }
    }
    return out;
}

bool trackNameFromFileName(const std::string& path, std::string& name) {
    const std::string file = fileNameOf(path);
    const std::string prefix = "sync_", suffix = ".track";
    if (file.size() < prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string encoded = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    std::string decoded;
    for (size_t i = 0; i < encoded.size(); i++) {
        if (encoded[i] != '-') {
            decoded += encoded[i];
            continue;
        }
        if (i + 2 >= encoded.size())
            return false;
        const int hi = hexDigit(encoded[i + 1]), lo = hexDigit(encoded[i + 2]);
        if (hi < 0 || lo < 0 || hi * 16 + lo == 0)
            return false;
        decoded += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Only the library's own spelling counts: "-41" for "A" or lower-case digits would name a file
    // that no track ever reads.
    if (path_encode(decoded.c_str()) != encoded)
        return false;
    name = decoded;
    return true;
}

TrackFileReport inspectTrackFile(const std::string& bytes) {
    TrackFileReport report;
    const auto u8 = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])); };
    const auto i32 = [&](size_t at) {
        const uint32_t u = u8(at) | u8(at + 1) << 8 | u8(at + 2) << 16 | u8(at + 3) << 24;
        return static_cast<int32_t>(u);
    };
    if (bytes.size() < 4) {
        report.problems.push_back("truncated: " + std::to_string(bytes.size()) +
                                  (bytes.size() == 1 ? " byte" : " bytes") + ", too short for the key count");
        return report;
    }
    const int32_t count = i32(0);
    if (count < 0) {
        report.problems.push_back("bad count: " + std::to_string(count));
        return report;
    }
    const unsigned long long needed = 4 + 9ULL * static_cast<uint32_t>(count);
    if (bytes.size() < needed)
        report.problems.push_back("truncated: " + std::to_string(count) + " keys need " + std::to_string(needed) +
                                  " bytes, the file has " + std::to_string(bytes.size()));
    else if (bytes.size() > needed)
        report.problems.push_back("trailing bytes: " + std::to_string(bytes.size() - needed) +
                                  " after the last key");

    const size_t present = std::min<unsigned long long>(count, (bytes.size() - 4) / 9);
    int disorder = 0, nonFinite = 0, unknown = 0;
    std::string firstDisorder, firstNonFinite, firstUnknown;
    for (size_t k = 0; k < present; k++) {
        const size_t at = 4 + 9 * k;
        track_key key;
        key.row = i32(at);
        const uint32_t bits = static_cast<uint32_t>(i32(at + 4));
        std::memcpy(&key.value, &bits, sizeof key.value);
        key.type = static_cast<key_type>(u8(at + 8));
        const std::string where = "key " + std::to_string(k) + " (row " + std::to_string(key.row) + ")";
        if (k > 0 && key.row <= report.keys.back().row && disorder++ == 0)
            firstDisorder = where + " does not come after row " + std::to_string(report.keys.back().row);
        if (!std::isfinite(key.value) && nonFinite++ == 0)
            firstNonFinite = where + " is " + formatValue(key.value);
        if (static_cast<unsigned>(key.type) > KEY_RAMP && unknown++ == 0)
            firstUnknown = std::to_string(static_cast<unsigned>(key.type)) + " at " + where;
        report.keys.push_back(key);
    }
    const auto more = [](int n) { return n > 1 ? " (and " + std::to_string(n - 1) + " more)" : std::string(); };
    if (disorder)
        report.problems.push_back("rows out of order: " + firstDisorder + more(disorder));
    if (nonFinite)
        report.problems.push_back("non-finite value: " + firstNonFinite + more(nonFinite));
    if (unknown)
        report.problems.push_back("unknown interpolation code " + firstUnknown + more(unknown));
    return report;
}

std::string trackFileNameFor(const std::string& trackName) {
    char path[SYNC_PATH_MAX];
    return sync_track_path_into(path, "sync", trackName.c_str());
}

std::string encodeTrackFile(const std::vector<track_key>& keys) {
    std::string bytes;
    bytes.reserve(4 + keys.size() * 9);
    const auto putU32 = [&bytes](uint32_t u) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<char>(u >> shift & 0xff));
        }
    };
    putU32(static_cast<uint32_t>(keys.size()));
    for (const track_key& k : keys) {
        uint32_t bits = 0;
        std::memcpy(&bits, &k.value, sizeof bits);
        putU32(static_cast<uint32_t>(k.row));
        putU32(bits);
        bytes.push_back(static_cast<char>(static_cast<unsigned>(k.type) & 0xff));
    }
    return bytes;
}

bool saveTracks(const std::vector<ScriptTrack>& tracks, const std::string& dir, std::string& error) {
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        error = "cannot enter folder '" + dir + "': " + std::strerror(errno);
        return false;
    }
    // The library writes keys from its own track structure; these borrow the script's keys.
    std::vector<sync_track> view(tracks.size());
    std::vector<const sync_track*> list(tracks.size());
    for (size_t i = 0; i < tracks.size(); i++) {
        view[i].name = const_cast<char*>(tracks[i].name.c_str());
        view[i].keys = const_cast<track_key*>(tracks[i].keys.data());
        view[i].num_keys = static_cast<int>(tracks[i].keys.size());
        list[i] = &view[i];
    }
    int failed = -1;
    errno = 0;
    const bool ok = sync_save_tracks_at(dirFd, "sync", list.data(), static_cast<int>(list.size()), &failed) == 0;
    const int err = errno;
    close(dirFd);
    if (!ok) {
        char path[SYNC_PATH_MAX];
        const std::string what = failed >= 0 && failed < static_cast<int>(tracks.size())
                                     ? "cannot write " + std::string(sync_track_path_into(path, "sync", tracks[failed].name.c_str()))
                                     : std::string("cannot sync the track files");
        error = what + " in '" + dir + "': " + (err ? std::strerror(err) : "unknown error");
    }
    return ok;
}
