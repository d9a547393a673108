/*
 * Makes an offscreen target from a colour texture and a 16-bit depth renderbuffer of the same
 * size, and owns all three GL objects. Construction attaches both, checks the result and leaves
 * the framebuffer bound. To return to an earlier target, store the current binding first, then
 * bind, draw and unbind.
 */
#include "gl_framebuffer.h"

#include "debug.h"

#include <utility>

GlFramebuffer::GlFramebuffer(int width, int height, GLint filter)
    : texture(width, height, GL_RGBA, filter, GL_REPEAT, GL_TEXTURE_2D),
      depth(width, height, GL_DEPTH_COMPONENT16), id(0), restore(0) {
    glGenFramebuffers(1, &id);
    glBindFramebuffer(GL_FRAMEBUFFER, id);
    CHK();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.getId(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.getId());
    checkFramebufferComplete();
}

// Null stands for any status not listed, including complete, which the caller must test for first.
const char* framebufferStatusName(GLenum status) {
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS:
        return "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS";
    case GL_FRAMEBUFFER_UNSUPPORTED:
        return "GL_FRAMEBUFFER_UNSUPPORTED";
    default:
        return nullptr;
    }
}

void checkFramebufferComplete() {
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        msg("Framebuffer complete.");
    } else if (const char* name = framebufferStatusName(status)) {
        // A recognised incomplete state is fatal, with its GL name as the message.
        die(name);
    } else {
        // Includes 0 from a failed query: the target is used all the same.
        msg("Unknown framebuffer status!!");
    }
}

// Pipeline's vector moves its framebuffers through here as it grows; without the zeroed id, the
// old element's destructor would delete the live framebuffer.
GlFramebuffer::GlFramebuffer(GlFramebuffer&& other) noexcept
    : texture(std::move(other.texture)), depth(std::move(other.depth)), id(other.id), restore(other.restore) {
    other.id = 0;
}

GlFramebuffer::~GlFramebuffer() {
    if (id != 0) {
        glDeleteFramebuffers(1, &id);
        msg("Framebuffer deleted.");
    }
    // Then the members go in reverse: the renderbuffer, then the texture.
}

void GlFramebuffer::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, id); }

// Without an earlier storeCurrent this binds framebuffer 0, the initial value of restore.
void GlFramebuffer::unbind() const { glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(restore)); }

// Call it before bind: afterwards it would record this framebuffer itself, and unbind would leave
// it bound.
void GlFramebuffer::storeCurrent() { glGetIntegerv(GL_FRAMEBUFFER_BINDING, &restore); }

const GlTexture& GlFramebuffer::getTexture() const { return texture; }
