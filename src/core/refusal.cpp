#include "refusal.h"

#include "debug.h"

#include <cerrno>
#include <iostream>

namespace {
std::vector<std::string>* heldRefusals = nullptr;
} // namespace

void holdRefusals(std::vector<std::string>* held) { heldRefusals = held; }

void explainRefusal(const std::string& file, const std::string& reason) {
    // One line, whatever the reason holds: a line break in it would read as a second message.
    std::string line = std::string(program_invocation_short_name) + ": " + file + ": " + reason;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    if (heldRefusals != nullptr) {
        heldRefusals->push_back(line);
        return;
    }
    std::cerr << line << '\n' << std::flush;
}

void refuseFile(const std::string& file, const std::string& reason, const std::string& message) {
    explainRefusal(file, reason);
    die(message);
}
