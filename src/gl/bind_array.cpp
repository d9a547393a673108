#include "bind_array.h"

#include <utility>

void BindArray::recordBind(std::shared_ptr<const Bindable> bindable) {
    // A null entry could only crash the next draw.
    if (bindable) {
        entries.push_back(std::move(bindable));
    }
}

void BindArray::recordBorrowed(const Bindable& bindable) {
    entries.push_back(std::shared_ptr<const Bindable>(&bindable, [](const Bindable*) {}));
}

void BindArray::bind() const {
    for (const auto& entry : entries) {
        entry->bind();
    }
}

void BindArray::unbind() const {
    // Same order as bind: the buffer's unbind must not depend on the attributes after it.
    for (const auto& entry : entries) {
        entry->unbind();
    }
}
