// An ordered set of bindables (a mesh's buffer, then its attribute settings) bound and unbound
// together; GLES2 has no vertex array objects, so every draw re-applies them through this list.
// Shares ownership of its entries and never removes one. GL thread only.
#pragma once

#include "bindable.h"

#include <memory>
#include <vector>

class BindArray : public Bindable {
  public:
    BindArray() = default;
    void recordBind(std::shared_ptr<const Bindable> bindable); // appended at the end; null is ignored
    void bind() const override;   // first to last
    void unbind() const override; // first to last as well, not reversed

  private:
    std::vector<std::shared_ptr<const Bindable>> entries;
};
