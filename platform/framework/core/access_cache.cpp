/*
 * Turns a document's origin into a caller and keeps the access decision made for it. The mutex is
 * held from lookup to insertion, so threads asking for the same triple at once compute it only
 * once.
 */
#include "framework/core/access_cache.h"

namespace qovra::framework {

std::optional<Caller> caller_from_origin(std::string_view origin, std::string_view local_scheme) {
    auto parsed = url::parse(origin);
    if (!parsed || !parsed->has_host())
        return std::nullopt;
    // The scheme alone marks a caller as local, but the origin must still have a host to get this
    // far.
    if (parsed->scheme() == local_scheme)
        return Caller::local();
    return Caller::remote(std::move(*parsed));
}

std::shared_ptr<const AccessDecisionCache::Decision>
AccessDecisionCache::decide(const AccessTable& table, std::string_view key,
                            std::string_view window_label, std::string_view origin,
                            std::string_view local_scheme) {
    std::string entry;
    entry.reserve(origin.size() + window_label.size() + key.size() + 2);
    // NUL cannot occur in any of the three, so the joined text names one triple only.
    entry.append(origin).append(1, '\0').append(window_label).append(1, '\0').append(key);
    std::lock_guard lock(mutex_);
    if (auto found = decisions_.find(entry); found != decisions_.end())
        return found->second;
    // Starts out as a refusal, which stands when the origin names no caller. Refusals are stored
    // like admissions.
    auto decision = std::make_shared<Decision>(Decision{
        caller_from_origin(origin, local_scheme), std::unexpected(not_allowed_by_acl_text(key))});
    if (decision->caller)
        decision->admitted = decide_command_access(table, key, window_label, *decision->caller);
    // A full table is emptied whole. Decisions already handed out live on through their shared
    // pointers.
    if (decisions_.size() >= max_entries)
        decisions_.clear();
    decisions_.emplace(std::move(entry), decision);
    return decision;
}

} // namespace qovra::framework
