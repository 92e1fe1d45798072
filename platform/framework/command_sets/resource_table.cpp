/*
 * Keeps shared objects under numeric ids, grouped by owner, with one mutex around every access to
 * the maps and the counter. The ids come from a single counter across all owners, and a lookup
 * needs both owner and id, so an id from another owner is reported as not found. Removal takes
 * objects out of the maps under the lock and lets go of them after it is released.
 */
#include "framework/command_sets/resource_table.h"

#include <vector>

namespace qovra::framework::sets {

ResourceId ResourceTable::add(std::string_view owner, std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    // Ids are never reused, so a stale id cannot reach a newer resource.
    ResourceId id = next_id_++;
    // The map's transparent comparison lets a string_view be looked up directly; a string is built
    // only for an owner's first resource.
    auto it = owners_.find(owner);
    if (it == owners_.end())
        it = owners_.emplace(std::string(owner), std::map<ResourceId, std::shared_ptr<Resource>>{})
                 .first;
    it->second.emplace(id, std::move(resource));
    return id;
}

std::expected<std::shared_ptr<Resource>, std::string> ResourceTable::find(std::string_view owner,
                                                                          ResourceId id) const {
    std::lock_guard lock(mutex_);
    auto it = owners_.find(owner);
    if (it == owners_.end())
        return std::unexpected(not_found_text(id));
    auto found = it->second.find(id);
    if (found == it->second.end())
        return std::unexpected(not_found_text(id));
    // The caller gets its own share, so the object survives a close from another thread while it
    // is in use.
    return found->second;
}

ResourceId ResourceTable::id_of(std::string_view owner, const Resource* resource) const {
    std::lock_guard lock(mutex_);
    auto it = owners_.find(owner);
    if (it == owners_.end())
        return 0;
    // A linear search by address over this owner's entries. Ids start at 1, which leaves 0 free to
    // mean none.
    for (const auto& [id, held] : it->second) {
        if (held.get() == resource)
            return id;
    }
    return 0;
}

std::expected<void, std::string> ResourceTable::close(std::string_view owner, ResourceId id) {
    // Locals are destroyed in reverse order, so this must stay declared above the guard. A
    // resource's destructor may then use the table without deadlocking on the non-recursive mutex.
    std::shared_ptr<Resource> dropped; // destroyed outside the lock
    std::lock_guard lock(mutex_);
    auto it = owners_.find(owner);
    if (it == owners_.end())
        return std::unexpected(not_found_text(id));
    auto found = it->second.find(id);
    if (found == it->second.end())
        return std::unexpected(not_found_text(id));
    dropped = std::move(found->second);
    it->second.erase(found);
    return {};
}

std::size_t ResourceTable::close_all(std::string_view owner) {
    std::map<ResourceId, std::shared_ptr<Resource>> dropped;
    {
        std::lock_guard lock(mutex_);
        auto it = owners_.find(owner);
        if (it == owners_.end())
            return 0;
        // The whole inner map is moved out, so the destructors run at the function's end, after
        // the inner scope has released the lock.
        dropped = std::move(it->second);
        owners_.erase(it);
    }
    return dropped.size();
}

std::size_t ResourceTable::count(std::string_view owner) const {
    std::lock_guard lock(mutex_);
    auto it = owners_.find(owner);
    return it == owners_.end() ? 0 : it->second.size();
}

std::string ResourceTable::not_found_text(ResourceId id) {
    return "resource id " + std::to_string(id) + " not found";
}

std::string ResourceTable::wrong_kind_text(ResourceId id) {
    return "resource id " + std::to_string(id) + " is not of the expected kind";
}

} // namespace qovra::framework::sets
