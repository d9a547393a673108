#include "loading_bar.h"

#include "debug.h"
#include "gl_shader.h"
#include "verts.h"
#include "window.h"

#include <GLES2/gl2.h>

namespace {

const char* const _vs = "#version 100\n"
                        "precision highp float;\n"
                        "attribute vec3 a_pos;\n"
                        "uniform float u_xscale;\n"
                        "uniform float u_yscale;\n"
                        "void main() {\n"
                        "  gl_Position = vec4(a_pos.x*u_xscale, a_pos.y*u_yscale, a_pos.z, 1.);\n"
                        "}\n";

const char* const _fs = "#version 100\n"
                        "precision highp float;\n"
                        "uniform float u_bright;\n"
                        "void main() {\n"
                        "   gl_FragColor = vec4(vec3(u_bright), 1.);\n"
                        "}\n";

// Vertex shader first, then fragment shader; both are let go as soon as the program is linked.
GlProgram buildProgram() {
    GlShader vs(GL_VERTEX_SHADER, _vs);
    GlShader fs(GL_FRAGMENT_SHADER, _fs);
    return GlProgram(vs, fs);
}

} // namespace

LoadingBar::LoadingBar(Window& window)
    : state(0.0f), square(GL_ARRAY_BUFFER, sizeof Verts::square, Verts::square, GL_STATIC_DRAW),
      program(buildProgram()),
      posAttrib(static_cast<GLuint>(program.getAttribLocation("a_pos")), 3, GL_FLOAT, GL_FALSE, 12, nullptr),
      window(&window) {
    CHK();
    LoadingBar::draw();
}

void LoadingBar::setState(float state) {
    this->state = state;
    draw();
}

void LoadingBar::draw() const {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    program.use();
    CHK();
    // From a buffer, not client memory, which WebGL does not draw from.
    square.bind();
    posAttrib.bind();
    CHK();

    struct Rectangle {
        float bright, xscale, yscale;
    };
    // Frame, inside, then the fill growing from the centre; the drawing order alone layers them.
    const Rectangle rectangles[] = {{1.0f, 0.9f, 0.15f}, {0.0f, 0.88f, 0.12f}, {1.0f, 0.88f * state, 0.12f}};
    for (const Rectangle& r : rectangles) {
        glUniform1f(program.getUniformLocation("u_bright"), r.bright);
        glUniform1f(program.getUniformLocation("u_xscale"), r.xscale);
        glUniform1f(program.getUniformLocation("u_yscale"), r.yscale);
        CHK();
        glDrawArrays(GL_TRIANGLES, 0, 6);
        CHK();
        glClear(GL_DEPTH_BUFFER_BIT);
        CHK();
    }
    square.unbind();

    // Loading goes on whatever the swap says; a held Escape still ends the frame loop later.
    window->swapBuffers();
    CHK();
}
