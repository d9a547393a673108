/*
 * Holds the GLSL ES 1.00 source of the shared vertex shader and compiles it when a Shaders object
 * is constructed.
 */
#include "shaders.h"

namespace {
const char _vs[] = "#version 100\n"
                   "precision mediump float;\n"
                   "attribute vec3 a_pos;\n"
                   "varying vec4 v_pos;\n"
                   "void main() {\n"
                   "  gl_Position = v_pos = vec4(a_pos, 1.0);\n"
                   "}\n";
} // namespace

Shaders::Shaders() : defaultVertex(GL_VERTEX_SHADER, _vs) {}
