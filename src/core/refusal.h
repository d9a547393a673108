// The one line that says why a file was refused: "velkra: music.ogg: too long: 75 minutes (at most
// 60)" on standard error, beside the fatal message on standard output that the refusal leads to.
// It decides nothing and keeps no state; main thread only, like die.
#pragma once

#include <string>
#include <vector>

// Writes "<program>: <file>: <reason>" and a newline to standard error; <program> is the name the
// running program was started under (velkra, velkra-capture).
void explainRefusal(const std::string& file, const std::string& reason);

// While a list is given, explainRefusal appends its line there instead: start-up holds what the
// shader build says until the music is in, so that a failing music file is told first. nullptr
// writes the lines again.
void holdRefusals(std::vector<std::string>* held);

// explainRefusal, then die(message): the usual fatal message on standard output and status 1.
[[noreturn]] void refuseFile(const std::string& file, const std::string& reason, const std::string& message);
