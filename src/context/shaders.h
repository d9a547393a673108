// The shared shaders: the default vertex shader that every effect shader links with its own
// fragment shader. It passes a_pos through unchanged as gl_Position and as the varying v_pos.
// Needs a current GL context; GL thread only.
#pragma once

#include "gl_shader.h"

class Shaders {
  public:
    Shaders(); // compiles defaultVertex

    const GlShader defaultVertex; // attribute vec3 a_pos; varying vec4 v_pos = vec4(a_pos, 1.0)
};
