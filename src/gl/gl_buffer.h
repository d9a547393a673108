// One GL buffer object (vertex data, GL_ARRAY_BUFFER in every use). Filling it binds it and leaves
// it bound; it never restores an earlier binding. GL thread only.
#pragma once

#include "bindable.h"

#include <GLES2/gl2.h>

class GlBuffer : public Bindable {
  public:
    explicit GlBuffer(GLenum target); // a name without storage
    GlBuffer(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
    GlBuffer(GlBuffer&& other) noexcept; // leaves other empty (name 0)
    GlBuffer(const GlBuffer&) = delete;
    GlBuffer& operator=(const GlBuffer&) = delete;
    ~GlBuffer() override;

    void setData(GLsizeiptr size, const void* data, GLenum usage); // null data: storage of undefined content
    void setSubData(GLintptr offset, GLsizeiptr size, const void* data);
    void bind() const override;
    void unbind() const override; // binds 0 to the target, whatever is bound there

  private:
    GLuint id;
    GLenum target;
};
