// Owners of GLib and GObject references and allocations, so every early return releases them.
#pragma once

#include <glib-object.h>
#include <memory>
#include <utility>

namespace qovra::base {

// How a reference-counted type is referenced and released: GObject types by default. Other
// counted types name their pair here (or, for a library above this one, beside their use).
template <typename T>
struct RefFunctions {
    static void ref(T* object) { g_object_ref(object); }
    static void unref(T* object) { g_object_unref(object); }
};
template <>
struct RefFunctions<GVariant> {
    static void ref(GVariant* value) { g_variant_ref(value); }
    static void unref(GVariant* value) { g_variant_unref(value); }
};
template <>
struct RefFunctions<GBytes> {
    static void ref(GBytes* bytes) { g_bytes_ref(bytes); }
    static void unref(GBytes* bytes) { g_bytes_unref(bytes); }
};
template <>
struct RefFunctions<GHashTable> {
    static void ref(GHashTable* table) { g_hash_table_ref(table); }
    static void unref(GHashTable* table) { g_hash_table_unref(table); }
};

// One strong reference, taken and released with the same family of functions.
template <typename T>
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
        if (object != nullptr)
            RefFunctions<T>::ref(object);
        return adopt(object);
    }
    GRef(const GRef& other) : object_(other.object_) {
        if (object_ != nullptr)
            RefFunctions<T>::ref(object_);
    }
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GRef() { reset(); }

    void reset() {
        if (object_ != nullptr)
            RefFunctions<T>::unref(std::exchange(object_, nullptr));
    }
    T* get() const { return object_; }
    T* release() { return std::exchange(object_, nullptr); }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// Sole owners of what GLib frees without counting.
template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* pointer) const {
        Free(pointer);
    }
};
using GErrorPtr = std::unique_ptr<GError, FreeWith<g_error_free>>;
using GCharPtr = std::unique_ptr<gchar, FreeWith<g_free>>;

} // namespace qovra::base
