// Lines wider than the GL draws: WebGL draws every line 1 pixel wide, whatever glLineWidth asks.
// Where the GL's widest line is narrower than the width wanted, each segment of a GL_LINES list is
// drawn as two triangles instead, widened as the GL widens its own (aliased) lines: across the
// segment's minor screen axis, by the width in pixels. The segment's vertex shader (a file with
// `attribute vec3 a_pos;` and `void main()`) is run at both ends of each quad corner, so what it
// computes (position, varyings) is what the lines would have. Where the GL draws the width itself
// (Mesa: up to 255 pixels), nothing here is used and the lines stay GL lines. GL thread only.
#pragma once

#include "bind_array.h"
#include "gl_buffer.h"
#include "gl_program.h"

#include <string>
#include <vector>

class WideLines {
  public:
    static bool needed(float width); // the GL's aliased lines stop short of that width
    // The program of the segment's vertex shader file, wrapped to place quad corners, and the
    // fragment shader file, as GlProgram::loadFromFiles builds them (and fails as it does).
    static GlProgram loadProgram(const std::string& vertexFile, const std::string& fragmentFile);

    // lines: x, y, z of each vertex, two vertices a segment, as GL_LINES reads them; program is
    // loadProgram's.
    WideLines(const std::vector<float>& lines, const GlProgram& program);
    WideLines(const WideLines&) = delete;
    WideLines& operator=(const WideLines&) = delete;

    // Draws the quads with the program current and its other uniforms set, width pixels wide in
    // a picture of that size; leaves no buffer bound.
    void draw(float width, int pictureWidth, int pictureHeight) const;

  private:
    const GlProgram& program;
    GlBuffer quads; // six corners a segment: this end, the other end, the side (-1 or 1)
    GLsizei corners;
    BindArray array;
};
