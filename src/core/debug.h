// Fatal-error reporting and the trace and GL-check hooks used throughout the demo.
// In the normal build msg and chk are empty inline functions: no text is built and nothing is
// called, so the hooks can stay in the frame loop. A diagnostic build (VELKRA_DIAGNOSTIC) joins
// msg's parts and writes them to standard error, and chk reports glGetError with its location.
// Main thread only.
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#ifdef VELKRA_DIAGNOSTIC
inline constexpr bool g_diagnostic = true;
#else
inline constexpr bool g_diagnostic = false;
#endif

[[noreturn]] void die(const std::string& message); // message + newline on stdout, then exit(1)
// The same, with a readable account of the failure (several lines, each ending in a newline) that
// goes to standard error first; the message on standard output stays the system's own.
[[noreturn]] void die(const std::string& message, const std::string& detail);

// What die throws instead of ending the process while a DieThrows is alive.
struct FatalError : std::runtime_error {
    explicit FatalError(const std::string& message, std::string detail = "")
        : std::runtime_error(message), message(message), detail(std::move(detail)) {}
    std::string message; // the whole message: what() ends at the first NUL byte a bad file put in it
    std::string detail;  // the readable account die was given, empty when none
};

// While one lives, die throws FatalError with its message instead of printing it and exiting: edit
// mode rebuilds shaders, tracks and music under one, so that a bad edit is shown, not fatal; the
// start-up builds the shaders under one while the music loads, and reports a failure through die
// once the music is in, so that a failing music file is told first. Main thread only; they nest.
class DieThrows {
  public:
    DieThrows();
    ~DieThrows();
    DieThrows(const DieThrows&) = delete;
    DieThrows& operator=(const DieThrows&) = delete;
};

namespace debug_detail {
void writeTrace(const std::string& message);
void checkGl(const std::string& location, int line);

template <class... Parts> std::string join(const Parts&... parts) {
    std::ostringstream text;
    (text << ... << parts); // numbers in decimal, as plain concatenation would give them
    return text.str();
}
} // namespace debug_detail

// Trace hook: msg("GlProgram::link()"), msg("Uniform count: ", count). The parts are joined only in
// the diagnostic build.
template <class... Parts> inline void msg(const Parts&... parts) {
    if constexpr (g_diagnostic) {
        debug_detail::writeTrace(debug_detail::join(parts...));
    }
}

// GL check hook after a group of GL calls. Call sites use the macros below, which take the place
// from the compiler; the build maps the source folder away, so that __FILE__ reads
// "src/gl/gl_program.cpp". A location made of parts goes first, the line last.
inline void chk(const char* location, int line) {
    if constexpr (g_diagnostic) {
        debug_detail::checkGl(location, line);
    }
}
inline void chk(const char* location) { chk(location, 0); }
inline void chk() { chk("?", 0); }
template <class... Parts> inline void chk(int line, const Parts&... location) {
    if constexpr (g_diagnostic) {
        debug_detail::checkGl(debug_detail::join(location...), line);
    }
}

// CHK() checks at this file and line; CHK_WITH(" i=", j) adds context after the file's name.
#define CHK() chk(__FILE__, __LINE__)
#define CHK_WITH(...) chk(__LINE__, __FILE__, __VA_ARGS__)
