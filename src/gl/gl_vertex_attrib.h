// One vertex attribute array setting, applied on bind. Owns no GL object and may be copied. The
// pointer is an offset into the buffer bound to GL_ARRAY_BUFFER when bind runs, or a client address
// when none is bound. unbind does nothing: the array stays enabled. GL thread only.
#pragma once

#include "bindable.h"

#include <GLES2/gl2.h>

class GlVertexAttrib : public Bindable {
  public:
    GlVertexAttrib(GLuint location, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                   const void* pointer);
    void bind() const override; // sets the pointer, then enables the array

  private:
    GLuint location;
    GLint size;
    GLenum type;
    GLboolean normalized;
    GLsizei stride;
    const void* pointer;
};
