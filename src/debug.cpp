#include "debug.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#ifdef VELKRA_DIAGNOSTIC
#include <GLES2/gl2.h>
#endif

void die(const std::string& message) {
    // Standard output on purpose: a viewer who starts the demo from a terminal sees the reason
    // in the same stream as the banner.
    std::cout << message << '\n' << std::flush;
    std::exit(1);
}

#ifdef VELKRA_DIAGNOSTIC

void msg(const std::string& message) { std::cerr << message << '\n'; }

void chk(const std::string& location, int line) {
    for (GLenum err = glGetError(); err != GL_NO_ERROR; err = glGetError()) {
        std::fprintf(stderr, "GL error 0x%04X at %s:%d\n", err, location.c_str(), line);
    }
}

void chk(const std::string& location) { chk(location, 0); }
void chk() { chk("?", 0); }

#else

void msg(const std::string&) {}
void chk(const std::string&, int) {}
void chk(const std::string&) {}
void chk() {}

#endif
