// A process-wide headless GLES2 context for tests: EGL on Mesa's surfaceless platform with a
// 960 x 540 pbuffer (RGBA8, depth 16), made current on first use and kept for the whole process, so
// wrappers can be destroyed at any time. Independent of the demo's Window. Main thread only.
#pragma once

#include <GLES2/gl2.h>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int TEST_GL_WIDTH = 960;
constexpr int TEST_GL_HEIGHT = 540;

void ensureGlContext(); // creates and makes current once; throws std::runtime_error when EGL fails

using Rgba = std::array<uint8_t, 4>;
Rgba readPixel(int x, int y);     // of the bound framebuffer, origin at the lower left
std::vector<uint8_t> readPicture(); // the whole 960 x 540 of the bound framebuffer, RGBA rows bottom up

GLint getInteger(GLenum name); // glGetIntegerv of one value, e.g. GL_ARRAY_BUFFER_BINDING

std::string toString(const Rgba& pixel); // "(r, g, b, a)" for failure messages
