// Fatal-error reporting and the trace and GL-check hooks used throughout the demo.
// In the normal build msg and chk do nothing; a diagnostic build (VELKRA_DIAGNOSTIC) makes msg
// write to standard error and chk report glGetError. Main thread only.
#pragma once

#include <string>

[[noreturn]] void die(const std::string& message); // message + newline on stdout, then exit(1)
void msg(const std::string& message);                // trace hook
void chk(const std::string& location, int line);     // GL check hook after a group of GL calls
void chk(const std::string& location);
void chk();
