/*
 * Ties a renderbuffer's lifetime to one owning object, with no GL error checks here.
 */
#include "gl_renderbuffer.h"

GlRenderbuffer::GlRenderbuffer(int width, int height, GLenum internalformat) : id(0) {
    glGenRenderbuffers(1, &id);
    // Storage goes to whichever renderbuffer is bound, so this must come first.
    glBindRenderbuffer(GL_RENDERBUFFER, id);
    glRenderbufferStorage(GL_RENDERBUFFER, internalformat, width, height);
}

// Zeroing the source's name stops its destructor from deleting the renderbuffer handed over.
GlRenderbuffer::GlRenderbuffer(GlRenderbuffer&& other) noexcept : id(other.id) { other.id = 0; }

GlRenderbuffer::~GlRenderbuffer() {
    if (id != 0) {
        glDeleteRenderbuffers(1, &id);
    }
}

void GlRenderbuffer::bind() const { glBindRenderbuffer(GL_RENDERBUFFER, id); }

void GlRenderbuffer::unbind() const { glBindRenderbuffer(GL_RENDERBUFFER, 0); }

GLuint GlRenderbuffer::getId() const { return id; }
