// The words of a track script's line as the document edits them: where each word stands, and a
// word replaced or added with the columns around it kept. Plain text work, no parsing beyond the
// words of a line that has already parsed. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace script_words {

struct Field {
    size_t start = 0;
    size_t end = 0;
};

bool fitsRow(long long row); // rows a script holds: signed 32-bit
// The words of a line up to its comment: a key's position, value and maybe an interpolation, or a
// header's "track"/"section" and what follows. A quoted name is one word, quotes and escapes
// included; the line has parsed, so every quote closes.
std::vector<Field> keyFields(const std::string& line);
bool blankLine(const std::string& line);
bool commentLine(const std::string& line);
size_t blanksFrom(const std::string& line, size_t at); // blanks and tabs starting there
// Replaces a word, keeping whatever follows it (the next word, a comment) in its column when the
// blanks between allow, and never gluing the two together.
std::string replaceField(const std::string& line, const Field& f, const std::string& text);
// Adds an interpolation word after the value, at `column` when there is room, keeping a comment
// behind it in its column when the blanks allow.
std::string insertAfter(const std::string& line, size_t valueEnd, const std::string& word, long column);
std::string withoutCr(const std::string& line, bool& cr); // cr tells whether one was taken off
// Whether a position word is written as BAR:BEAT[:ROW], so that a moved position keeps its style.
bool musicalField(const std::string& line, const Field& f);
std::string positionText(int row, bool musical);
bool sameBits(float a, float b);
// A value as a person writes it: "10" and "0.125" rather than "1e+01", still reading back bit for bit.
std::string valueText(float value);

} // namespace script_words
