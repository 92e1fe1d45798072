/*
 * Keeps a table of page listeners and fans an event out to those that match it. Adding a listener
 * and emitting both check the event name before they touch the table. The mutex is not recursive,
 * so no method calls another that locks while holding it. Emitting copies the matching listeners
 * under the lock and runs the callbacks after it is released, which means a listener removed in
 * between is still called once from the copy.
 */
#include "framework/core/events.h"

namespace qovra::framework {

namespace {

// Compares bytes against ASCII ranges, so the locale has no influence. `a.b` fails on its dot, and
// a letter outside ASCII fails because its UTF-8 bytes lie outside the ranges.
bool is_event_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
}

} // namespace

bool is_valid_event_name(std::string_view name) {
    // The loop below would accept an empty name, having no character to object to.
    if (name.empty())
        return false;
    for (char c : name)
        if (!is_event_name_char(c))
            return false;
    return true;
}

std::string invalid_event_name_text(std::string_view name) {
    return "invalid event name `" + std::string(name) +
           "`: only letters, digits, `-`, `/`, `:` and `_` are allowed";
}

std::expected<ListenerId, std::string> EventRegistry::listen(std::string_view event,
                                                             ListenerOwner owner) {
    if (!is_valid_event_name(event))
        return std::unexpected(invalid_event_name_text(event));
    std::lock_guard lock(mutex_);
    // Taken under the same lock as the insertion, so two threads cannot get one id. Counting
    // starts at 1, which keeps 0, the default in `Listener`, from naming an entry.
    ListenerId id = next_id_++;
    listeners_.emplace(id, Listener{id, std::string(event), std::move(owner)});
    return id;
}

bool EventRegistry::unlisten(ListenerId id, DocumentId document) {
    std::lock_guard lock(mutex_);
    auto found = listeners_.find(id);
    // A page may stop only its own listeners, never another document's.
    if (found == listeners_.end() || found->second.owner.document != document)
        return false;
    listeners_.erase(found);
    return true;
}

std::size_t EventRegistry::remove_document(DocumentId document) {
    std::lock_guard lock(mutex_);
    return std::erase_if(
        listeners_, [&](const auto& entry) { return entry.second.owner.document == document; });
}

std::size_t EventRegistry::remove_window(std::string_view window_label) {
    std::lock_guard lock(mutex_);
    // Compares the label alone, so the listeners of different documents in that window go
    // together.
    return std::erase_if(listeners_, [&](const auto& entry) {
        return entry.second.owner.window_label == window_label;
    });
}

std::vector<Listener> EventRegistry::listeners(std::string_view event) const {
    std::lock_guard lock(mutex_);
    // Holds copies, because references into the map could dangle once the lock is released.
    std::vector<Listener> found;
    for (const auto& [id, listener] : listeners_)
        if (listener.event == event)
            found.push_back(listener);
    return found;
}

std::vector<Listener> EventRegistry::listeners(std::string_view event,
                                               std::string_view window_label) const {
    std::lock_guard lock(mutex_);
    std::vector<Listener> found;
    for (const auto& [id, listener] : listeners_)
        if (listener.event == event && listener.owner.window_label == window_label)
            found.push_back(listener);
    return found;
}

namespace {

std::size_t deliver_all(const std::vector<Listener>& targets, const nlohmann::json& payload,
                        const DeliverFn& deliver) {
    // Calling an empty `std::function` would throw. Without a callback the matches are still
    // counted: three targets give 3 with nothing delivered.
    if (deliver)
        for (const auto& listener : targets)
            deliver(listener, payload);
    return targets.size();
}

} // namespace

std::expected<std::size_t, std::string> EventRegistry::emit(std::string_view event,
                                                            const nlohmann::json& payload,
                                                            const DeliverFn& deliver) const {
    if (!is_valid_event_name(event))
        return std::unexpected(invalid_event_name_text(event));
    // Delivered from a snapshot, so a listener may (un)listen while being called.
    return deliver_all(listeners(event), payload, deliver);
}

std::expected<std::size_t, std::string> EventRegistry::emit_to(std::string_view window_label,
                                                               std::string_view event,
                                                               const nlohmann::json& payload,
                                                               const DeliverFn& deliver) const {
    // Keeps a malformed name, which is an error, apart from a valid one nobody listens to, which
    // gives 0.
    if (!is_valid_event_name(event))
        return std::unexpected(invalid_event_name_text(event));
    return deliver_all(listeners(event, window_label), payload, deliver);
}

} // namespace qovra::framework
