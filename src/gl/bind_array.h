// An ordered set of bindables (a mesh's buffer, then its attribute settings) bound and unbound
// together; GLES2 has no vertex array objects, so every draw re-applies them through this list.
// Shares ownership of its entries, or borrows them, and never removes one. GL thread only.
#pragma once

#include "bindable.h"

#include <memory>
#include <vector>

class BindArray : public Bindable {
  public:
    BindArray() = default;
    void recordBind(std::shared_ptr<const Bindable> bindable); // appended at the end; null is ignored
    // Appended at the end without taking a share: the owner (the demo's geometry buffers, a
    // drawer's own buffer member) keeps it alive as long as this set is bound.
    void recordBorrowed(const Bindable& bindable);
    void bind() const override;   // first to last
    void unbind() const override; // first to last as well, not reversed

  private:
    std::vector<std::shared_ptr<const Bindable>> entries;
};
