#include "debug.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#ifdef VELKRA_DIAGNOSTIC
#include <GLES2/gl2.h>
#endif

namespace {
int _dieThrows = 0; // live DieThrows objects
} // namespace

DieThrows::DieThrows() { ++_dieThrows; }
DieThrows::~DieThrows() { --_dieThrows; }

void die(const std::string& message, const std::string& detail) {
    if (_dieThrows > 0) {
        throw FatalError(message, detail);
    }
    std::cerr << detail << std::flush;
    die(message);
}

void die(const std::string& message) {
    if (_dieThrows > 0) {
        throw FatalError(message);
    }
    // Standard output on purpose: a viewer who starts the demo from a terminal sees the reason
    // in the same stream as the banner.
    std::cout << message << '\n' << std::flush;
    std::exit(1);
}

namespace debug_detail {

void writeTrace(const std::string& message) { std::cerr << message << '\n'; }

void checkGl([[maybe_unused]] const std::string& location, [[maybe_unused]] int line) {
#ifdef VELKRA_DIAGNOSTIC
    for (GLenum err = glGetError(); err != GL_NO_ERROR; err = glGetError()) {
        std::fprintf(stderr, "GL error 0x%04X at %s:%d\n", err, location.c_str(), line);
    }
#endif
}

} // namespace debug_detail
