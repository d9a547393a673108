// An offscreen render target: a framebuffer object with an RGBA colour texture (nearest unless
// asked otherwise, repeat) and a 16-bit depth renderbuffer of the same size. Left bound after construction;
// an incomplete target ends the program with the status's name. Does not touch the viewport. GL thread only.
#pragma once

#include "bindable.h"
#include "gl_renderbuffer.h"
#include "gl_texture.h"

#include <GLES2/gl2.h>

// The name of an incomplete framebuffer status ("GL_FRAMEBUFFER_UNSUPPORTED"), or null for
// GL_FRAMEBUFFER_COMPLETE and for a value the GL does not define (such as 0 from a failed query).
const char* framebufferStatusName(GLenum status);
// Checks the framebuffer bound now: an incomplete one ends the program with its status's name; an
// unknown status is only traced, and the target is used all the same.
void checkFramebufferComplete();

class GlFramebuffer : public Bindable {
  public:
    // filter: GL_LINEAR for a target read at other sizes or between its texels.
    GlFramebuffer(int width, int height, GLint filter = GL_NEAREST);
    GlFramebuffer(GlFramebuffer&& other) noexcept; // leaves other empty (name 0)
    GlFramebuffer(const GlFramebuffer&) = delete;
    GlFramebuffer& operator=(const GlFramebuffer&) = delete;
    ~GlFramebuffer() override;

    void bind() const override;
    void unbind() const override; // binds the framebuffer recorded by storeCurrent, 0 without one
    // Records the framebuffer bound now. The demo goes back to the screen through Window::bind and
    // the pipeline keeps its own binding, so only the tests call it; it is kept so that unbind can
    // return to any target, not only the screen.
    void storeCurrent();
    const GlTexture& getTexture() const; // the colour attachment, to sample what was drawn

  private:
    GlTexture texture;
    GlRenderbuffer depth;
    GLuint id;
    GLint restore;
};
