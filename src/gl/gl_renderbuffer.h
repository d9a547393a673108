// One GL renderbuffer object with its storage (the depth buffer of a framebuffer). Left bound after
// construction. GL thread only.
#pragma once

#include "bindable.h"

#include <GLES2/gl2.h>

class GlRenderbuffer : public Bindable {
  public:
    GlRenderbuffer(int width, int height, GLenum internalformat);
    GlRenderbuffer(GlRenderbuffer&& other) noexcept; // leaves other empty (name 0)
    GlRenderbuffer(const GlRenderbuffer&) = delete;
    GlRenderbuffer& operator=(const GlRenderbuffer&) = delete;
    ~GlRenderbuffer() override;

    void bind() const override;
    void unbind() const override; // binds 0
    GLuint getId() const;

  private:
    GLuint id;
};
