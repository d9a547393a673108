// The command line every velkra program reads: options as "--name value" or "--name=value", the
// value forms they share (WxH sizes, whole numbers, music positions) and the one way into a data
// folder. No output, no exit: each program reports a problem in its own voice. Main thread only
// (enterDataFolder changes the folder every thread sees).
#pragma once

#include <string>
#include <vector>

class CommandLine {
  public:
    explicit CommandLine(std::vector<std::string> words);
    CommandLine(int argc, const char* const* argv); // the words after the program name

    bool next();                                        // steps to the next word; false past the last
    const std::string& word() const { return _word; }   // the current word as given
    const std::string& name() const { return _name; }   // "--name" of "--name=value", else the word
    bool isOption() const;                              // begins with '-' and is more than "-"
    bool hasAttachedValue() const { return _attached; } // "--name=value"
    // The current option's value: what follows '=', else the next word whatever it looks like (a
    // value may begin with a dash). False with "NAME needs a value" when there is none.
    bool value(std::string& value, std::string& error);
    // The attached value, else the next word when it is not an option and fits (an option whose
    // value may be left out); false, taking nothing, when there is none.
    bool optionalValue(std::string& value, bool (*fits)(const std::string&) = nullptr);
    // A value that names a folder or file: empty is refused with "NAME needs a folder name".
    bool folderValue(std::string& value, std::string& error);
    // A music position at or after the start, seconds or BAR:BEAT[:ROW].
    bool positionValue(double& seconds, std::string& error);
    // "unknown option 'WORD'" for an option, "unexpected argument 'WORD'" for anything else.
    std::string unexpected() const;
    std::vector<std::string> rest() const; // the words after the current one

  private:
    std::vector<std::string> _words;
    size_t _next = 0;
    std::string _word, _name, _attachedValue;
    bool _attached = false;
};

// 1 to 9 decimal digits and nothing else (no sign, no space), so the value fits an int.
bool parseWholeNumber(const std::string& text, int& value);
// "WxH" (or "WXH"): two whole numbers above 0; ranges are the caller's.
bool parseSize(const std::string& text, int& width, int& height);
// True when text looks meant as a size (has an x), for an option whose size may be left out.
bool looksLikeSize(const std::string& text);

// Makes dir the current folder, so that the data files are found under their own names. False with
// "cannot use --data DIR: reason".
bool enterDataFolder(const std::string& dir, std::string& error);
