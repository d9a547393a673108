/*
 * Owns a buffer name from construction to destruction, and binds it before each upload because
 * GLES2 uploads address the target, not a name.
 */
#include "gl_buffer.h"

GlBuffer::GlBuffer(GLenum target) : id(0), target(target) { glGenBuffers(1, &id); }

GlBuffer::GlBuffer(GLenum target, GLsizeiptr size, const void* data, GLenum usage) : GlBuffer(target) {
    setData(size, data, usage);
}

// Zeroing the source's name stops its destructor from deleting the buffer now owned here.
GlBuffer::GlBuffer(GlBuffer&& other) noexcept : id(other.id), target(other.target) { other.id = 0; }

GlBuffer::~GlBuffer() {
    if (id != 0) {
        glDeleteBuffers(1, &id);
    }
}

void GlBuffer::setData(GLsizeiptr size, const void* data, GLenum usage) {
    bind();
    glBufferData(target, size, data, usage);
}

void GlBuffer::setSubData(GLintptr offset, GLsizeiptr size, const void* data) {
    bind();
    glBufferSubData(target, offset, size, data);
}

void GlBuffer::bind() const { glBindBuffer(target, id); }

void GlBuffer::unbind() const { glBindBuffer(target, 0); }
