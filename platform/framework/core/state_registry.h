// Application state managed by type: one value of each type, shared by every command.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

namespace qovra::framework {

// The readable name of a type, for error texts.
std::string type_display_name(const std::type_info& type);

// Thread-safe. A stored value lives as long as the registry and never moves, so pointers
// handed out stay valid; the value guards its own fields.
class StateRegistry {
public:
    StateRegistry() = default;
    StateRegistry(const StateRegistry&) = delete;
    StateRegistry& operator=(const StateRegistry&) = delete;

    // Stores `value` unless a value of type T is already managed (the first one stays).
    // Returns whether it was stored.
    template <class T>
    bool manage(T value);

    // The managed T, or an error naming the type.
    template <class T>
    std::expected<T*, std::string> try_state() const;

    // The managed T as a command argument, or the command's rejection text:
    // "state not managed for field `slot` on command `qovra_update_begin`".
    template <class T>
    std::expected<T*, std::string> state(std::string_view command, std::string_view key) const;

private:
    struct Holder {
        virtual ~Holder() = default;
    };
    template <class T>
    struct Typed final : Holder {
        explicit Typed(T v) : value(std::move(v)) {}
        T value;
    };

    void* find(const std::type_info& type) const;
    bool insert(const std::type_info& type, std::unique_ptr<Holder> holder, void* value);

    mutable std::mutex mutex_;
    struct Entry {
        std::unique_ptr<Holder> holder;
        void* value;
    };
    std::map<std::type_index, Entry> entries_;
};

template <class T>
bool StateRegistry::manage(T value) {
    if (find(typeid(T)))
        return false; // checked again under the lock by insert()
    auto holder = std::make_unique<Typed<T>>(std::move(value));
    void* address = &holder->value;
    return insert(typeid(T), std::move(holder), address);
}

template <class T>
std::expected<T*, std::string> StateRegistry::try_state() const {
    if (void* found = find(typeid(T)))
        return static_cast<T*>(found);
    return std::unexpected("state not managed: " + type_display_name(typeid(T)));
}

template <class T>
std::expected<T*, std::string> StateRegistry::state(std::string_view command,
                                                    std::string_view key) const {
    if (void* found = find(typeid(T)))
        return static_cast<T*>(found);
    return std::unexpected("state not managed for field `" + std::string(key) + "` on command `" +
                           std::string(command) + "`");
}

} // namespace qovra::framework
