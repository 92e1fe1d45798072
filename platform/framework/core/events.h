// Page events: the event-name rule and the registry of the pages' listeners.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qovra::framework {

// Letters, digits, `-`, `/`, `:` and `_`, at least one: `qovra://update-progress` is valid.
bool is_valid_event_name(std::string_view name);

// The rejection for a name that breaks the rule: "invalid event name `…`: …".
std::string invalid_event_name_text(std::string_view name);

using ListenerId = std::uint64_t;
// Identifies one document of one page; a navigation gives the page a new document id.
using DocumentId = std::uint64_t;

// The page document a listener belongs to, and the label of its window.
struct ListenerOwner {
    std::string window_label;
    DocumentId document = 0;
};

struct Listener {
    ListenerId id = 0;
    std::string event;
    ListenerOwner owner;
};

// Called once per listener with the event's payload, outside the registry's lock.
using DeliverFn = std::function<void(const Listener& listener, const nlohmann::json& payload)>;

// Thread-safe registry of listeners; ids are never reused within one registry.
class EventRegistry {
public:
    // Adds a listener; fails on an invalid event name.
    std::expected<ListenerId, std::string> listen(std::string_view event, ListenerOwner owner);
    // Removes the listener `id` when it belongs to `document`; false when there is none.
    bool unlisten(ListenerId id, DocumentId document);
    // Drops every listener of a document that went away; returns how many.
    std::size_t remove_document(DocumentId document);
    // Drops every listener of a window that closed; returns how many.
    std::size_t remove_window(std::string_view window_label);

    // The listeners of `event`, in the order they were added.
    std::vector<Listener> listeners(std::string_view event) const;
    // The listeners of `event` in windows labelled `window_label`.
    std::vector<Listener> listeners(std::string_view event, std::string_view window_label) const;

    // Delivers to every listener of `event`; returns the number reached or an invalid-name error.
    std::expected<std::size_t, std::string>
    emit(std::string_view event, const nlohmann::json& payload, const DeliverFn& deliver) const;
    // Delivers only to the listeners in windows labelled `window_label`.
    std::expected<std::size_t, std::string> emit_to(std::string_view window_label,
                                                    std::string_view event,
                                                    const nlohmann::json& payload,
                                                    const DeliverFn& deliver) const;

private:
    mutable std::mutex mutex_;
    ListenerId next_id_ = 1;
    std::map<ListenerId, Listener> listeners_; // ids grow, so map order is the order added
};

} // namespace qovra::framework
