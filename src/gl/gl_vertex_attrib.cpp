#include "gl_vertex_attrib.h"

#include "debug.h"

GlVertexAttrib::GlVertexAttrib(GLuint location, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                               const void* pointer)
    : location(location), size(size), type(type), normalized(normalized), stride(stride), pointer(pointer) {}

void GlVertexAttrib::bind() const {
    // A location of -1 from a failed lookup arrives as 0xFFFFFFFF; the GL rejects both calls with
    // GL_INVALID_VALUE and nothing gets enabled.
    CHK();
    glVertexAttribPointer(location, size, type, normalized, stride, pointer);
    CHK();
    glEnableVertexAttribArray(location);
    CHK();
}
