// The one line that says why a file was refused: "velkra: music.ogg: too long: 75 minutes (at most
// 60)" on standard error, beside the fatal message on standard output that the refusal leads to.
// It decides nothing and keeps no state; main thread only, like die.
#pragma once

#include <string>

// Writes "<program>: <file>: <reason>" and a newline to standard error; <program> is the name the
// running program was started under (velkra, velkra-capture).
void explainRefusal(const std::string& file, const std::string& reason);

// explainRefusal, then die(message): the usual fatal message on standard output and status 1.
[[noreturn]] void refuseFile(const std::string& file, const std::string& reason, const std::string& message);
