/*
 * Holds the type-independent half of the registry: the header's templates pass in a `type_info`
 * and an untyped pointer, and cast the pointer back to the same type.
 */
#include "framework/core/state_registry.h"

#include <cstdlib>
#include <cxxabi.h>

namespace qovra::framework {

std::string type_display_name(const std::type_info& type) {
    int status = 0;
    // With no buffer given, the result is allocated by `malloc`, hence `free` below. A mangled `i`
    // becomes `int`.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status != 0 || !demangled)
        return type.name();
    std::string name(demangled);
    std::free(demangled);
    return name;
}

void* StateRegistry::find(const std::type_info& type) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(std::type_index(type));
    return found == entries_.end() ? nullptr : found->second.value;
}

bool StateRegistry::insert(const std::type_info& type, std::unique_ptr<Holder> holder,
                           void* value) {
    std::lock_guard lock(mutex_);
    // try_emplace leaves the map alone when the type is there; `holder` is then dropped.
    return entries_.try_emplace(std::type_index(type), Entry{std::move(holder), value}).second;
}

} // namespace qovra::framework
