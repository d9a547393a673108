/*
 * Walks a list of command-line words with a single cursor, _next. A caller steps with next(),
 * tests isOption(), then calls one of the value methods, which use the value attached by an equals
 * sign or else consume the following word. The value methods that take an error string fill it
 * when they return false. The free functions check numbers, sizes and the data folder without a
 * cursor.
 */
#include "command_line.h"

#include "music_position.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

CommandLine::CommandLine(std::vector<std::string> words) : _words(std::move(words)) {}

// Skips argv[0], the program's name; the test on argc keeps the range valid when argc is 0.
CommandLine::CommandLine(int argc, const char* const* argv)
    : _words(argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>()) {}

bool CommandLine::next() {
    if (_next >= _words.size()) {
        return false;
    }
    _word = _words[_next++];
    _name = _word;
    _attachedValue.clear();
    _attached = false;
    const size_t eq = _word.find('=');
    // Only words with two dashes are split, at the first equals sign: --size=640x360 gives the
    // name --size and the value 640x360, while -s=3 stays whole.
    if (_word.rfind("--", 0) == 0 && eq != std::string::npos) {
        _name = _word.substr(0, eq);
        _attachedValue = _word.substr(eq + 1);
        _attached = true;
    }
    return true;
}

bool CommandLine::isOption() const {
    // A lone dash counts as an argument, not an option.
    return _word.size() > 1 && _word[0] == '-';
}

bool CommandLine::value(std::string& value, std::string& error) {
    if (_attached) {
        value = _attachedValue;
        return true;
    }
    // The next word is taken even when it starts with a dash, unlike in optionalValue.
    if (_next >= _words.size()) {
        error = _name + " needs a value";
        return false;
    }
    value = _words[_next++];
    return true;
}

bool CommandLine::optionalValue(std::string& value, bool (*fits)(const std::string&)) {
    if (_attached) {
        value = _attachedValue;
        return true;
    }
    if (_next >= _words.size()) {
        return false;
    }
    // Only looked at here: the cursor moves once the word is accepted, so a refused word is the
    // one next() gives afterwards.
    const std::string& candidate = _words[_next];
    const bool option = candidate.size() > 1 && candidate[0] == '-';
    if (option || (fits != nullptr && !fits(candidate))) {
        return false;
    }
    value = candidate;
    ++_next;
    return true;
}

bool CommandLine::folderValue(std::string& value, std::string& error) {
    if (!this->value(value, error)) {
        return false;
    }
    if (value.empty()) {
        error = _name + " needs a folder name";
        return false;
    }
    return true;
}

bool CommandLine::positionValue(double& seconds, std::string& error) {
    std::string text, problem;
    if (!value(text, error)) {
        return false;
    }
    if (parseMusicPosition(text, seconds, problem) && seconds >= 0.0) {
        return true;
    }
    // A beat or row past its end is worth naming; anything else is simply not a position.
    if (!problem.empty() && problem[0] != '\'') {
        error = _name + ": " + problem;
    } else {
        error = _name + " needs a position >= 0 (seconds or BAR:BEAT[:ROW]), not '" + text + "'";
    }
    return false;
}

std::string CommandLine::unexpected() const {
    return (isOption() ? "unknown option '" : "unexpected argument '") + _word + "'";
}

std::vector<std::string> CommandLine::rest() const {
    // Copies the words not yet consumed and leaves the cursor where it is.
    return std::vector<std::string>(_words.begin() + static_cast<std::ptrdiff_t>(_next), _words.end());
}

bool parseWholeNumber(const std::string& text, int& value) {
    // Nine digits at most keep the number within a 32-bit int, so atoi cannot overflow; signs and
    // spaces are refused.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::atoi(text.c_str());
    return true;
}

bool parseSize(const std::string& text, int& width, int& height) {
    // Splits at the first x, so 640x360x2 fails on its second part. width may already be written
    // when the result is false, as with 640x.
    const size_t x = text.find_first_of("xX");
    return x != std::string::npos && parseWholeNumber(text.substr(0, x), width) &&
           parseWholeNumber(text.substr(x + 1), height) && width > 0 && height > 0;
}

bool looksLikeSize(const std::string& text) {
    return text.find_first_of("xX") != std::string::npos;
}

bool enterDataFolder(const std::string& dir, std::string& error) {
    // Changes the working directory of the whole process, so relative paths opened later start
    // from dir.
    if (chdir(dir.c_str()) != 0) {
        error = "cannot use --data " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
