// Owning references to GObjects, so every early return releases them.
#pragma once

#include <glib-object.h>
#include <utility>

namespace qovra::framework {

// Holds one strong reference to a GObject (or to any type with an unref function).
template <typename T, void (*Unref)(gpointer) = g_object_unref>
class GRef {
public:
    GRef() = default;
    // Takes over a reference the caller already owns (a "transfer full" return value).
    static GRef adopt(T* object) {
        GRef ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own to a borrowed object.
    static GRef retain(T* object) {
        if (object != nullptr) {
            g_object_ref(object);
        }
        return adopt(object);
    }
    GRef(const GRef& other) : object_(other.object_) {
        if (object_ != nullptr) {
            g_object_ref(object_);
        }
    }
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GRef() { reset(); }

    void reset() {
        if (object_ != nullptr) {
            Unref(std::exchange(object_, nullptr));
        }
    }
    T* get() const { return object_; }
    T* release() { return std::exchange(object_, nullptr); }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

} // namespace qovra::framework
