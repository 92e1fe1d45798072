// Native objects that pages hold by number: each page (window) has its own ids, so an id that
// one page was given means nothing to another.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qovra::framework::sets {

using ResourceId = std::uint32_t;

class Resource {
public:
    virtual ~Resource() = default;
};

class ResourceTable {
public:
    ResourceId add(std::string_view owner, std::shared_ptr<Resource> resource);

    // The resource `id` of `owner` when it is a T.
    template <class T>
    std::expected<std::shared_ptr<T>, std::string> get(std::string_view owner,
                                                       ResourceId id) const {
        auto found = find(owner, id);
        if (!found)
            return std::unexpected(std::move(found.error()));
        auto typed = std::dynamic_pointer_cast<T>(*found);
        if (!typed)
            return std::unexpected(wrong_kind_text(id));
        return typed;
    }

    // Finds the id that `owner` holds `resource` under, or 0.
    ResourceId id_of(std::string_view owner, const Resource* resource) const;

    // Frees one resource; an error when the owner holds no such id.
    std::expected<void, std::string> close(std::string_view owner, ResourceId id);
    // Frees everything a page held (its window went away); returns how many.
    std::size_t close_all(std::string_view owner);
    std::size_t count(std::string_view owner) const;

    static std::string not_found_text(ResourceId id);
    static std::string wrong_kind_text(ResourceId id);

private:
    std::expected<std::shared_ptr<Resource>, std::string> find(std::string_view owner,
                                                               ResourceId id) const;

    mutable std::mutex mutex_;
    ResourceId next_id_ = 1;
    std::map<std::string, std::map<ResourceId, std::shared_ptr<Resource>>, std::less<>> owners_;
};

} // namespace qovra::framework::sets
