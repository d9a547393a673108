#include "refusal.h"

#include "debug.h"

#include <cerrno>
#include <iostream>

void explainRefusal(const std::string& file, const std::string& reason) {
    // One line, whatever the reason holds: a line break in it would read as a second message.
    std::string line = std::string(program_invocation_short_name) + ": " + file + ": " + reason;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    // Through std::cerr, so that a caller holding back what a step writes holds this line too.
    std::cerr << line << '\n' << std::flush;
}

void refuseFile(const std::string& file, const std::string& reason, const std::string& message) {
    explainRefusal(file, reason);
    die(message);
}
