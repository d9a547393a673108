// Anything that can be bound into the GL state: buffers, attribute settings, attribute sets,
// framebuffers, renderbuffers and the window. Never destroyed through this interface. GL thread only.
#pragma once

class Bindable {
  public:
    virtual void bind() const = 0;
    virtual void unbind() const {} // most objects leave their binding in place
    virtual ~Bindable() = default;
};
