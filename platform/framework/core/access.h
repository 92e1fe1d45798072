// The access check: which page, in which window, may call which command.
#pragma once

#include "url/url.h"

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qovra::framework {

// A window or web-view label pattern: `*` matches any run of characters (the empty run too),
// every other character matches itself, case-sensitively, over the whole label.
class LabelPattern {
public:
    explicit LabelPattern(std::string source);

    bool matches(std::string_view label) const;
    const std::string& source() const { return source_; }

private:
    std::string source_;
};

// A compiled URL pattern, immutable once built, so one copy can be shared between threads.
class UrlMatcher {
public:
    virtual ~UrlMatcher() = default;
    // Whether the page address matches the pattern.
    virtual bool matches(const url::Url& address) const = 0;
};

// The caller of a command: a page of the program's own origin, or a remote page's address.
struct Caller {
    struct Local {};
    std::variant<Local, url::Url> value;

    static Caller local() { return Caller{Local{}}; }
    static Caller remote(url::Url address) { return Caller{std::move(address)}; }
    bool is_local() const { return std::holds_alternative<Local>(value); }
    // The remote page's serialized origin; empty for a local caller.
    std::string remote_origin() const;
};

// Where a grant applies: the program's own pages, or remote pages matching a URL pattern.
struct GrantContext {
    struct Local {};
    struct Remote {
        std::shared_ptr<const UrlMatcher> pattern;
        std::string source; // the pattern's text, as written in the table
    };
    std::variant<Local, Remote> value;

    static GrantContext local() { return GrantContext{Local{}}; }
    // Compiles `source` with the remote-pattern rule (see remote_pattern.h).
    static std::expected<GrantContext, std::string> remote(std::string_view source);
    static GrantContext remote(std::shared_ptr<const UrlMatcher> pattern, std::string source);

    bool is_local() const { return std::holds_alternative<Local>(value); }
    // Local matches only local callers; Remote only remote callers its pattern admits.
    bool matches(const Caller& caller) const;
};

// A reference into the table's command scopes.
using ScopeRef = std::uint64_t;

// Scope values attached to grants; carried along, never interpreted by the check itself.
struct ScopeValues {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

// One admitted way of calling one command.
struct CapabilityGrant {
    GrantContext context;
    std::vector<LabelPattern> window_patterns;
    std::vector<LabelPattern> webview_patterns;
    std::optional<ScopeRef> scope;
};

using GrantMap = std::map<std::string, std::vector<CapabilityGrant>>;

// A lock that copies and moves as a fresh mutex, so the table stays a plain value.
class AuthorityLock {
public:
    AuthorityLock() = default;
    AuthorityLock(const AuthorityLock&) {}
    AuthorityLock& operator=(const AuthorityLock&) { return *this; }
    std::mutex& mutex() const { return mutex_; }

private:
    mutable std::mutex mutex_;
};

// The resolved access table; built once at start-up, read-only afterwards.
struct AccessTable {
    GrantMap allowed;
    GrantMap denied;
    std::map<ScopeRef, ScopeValues> command_scopes;
    std::map<std::string, ScopeValues> global_scopes;
    bool own_manifest = false; // the program carries a manifest of its own commands
    AuthorityLock authority;   // held only for the lookup
};

// The matching grants for a call, in table order, or nothing when no grant admits it.
std::optional<std::vector<CapabilityGrant>>
check_command_access(const AccessTable& table, std::string_view key, std::string_view window_label,
                     std::string_view webview_label, const Caller& caller);

// The framework's internal command that is never refused for want of a grant.
inline constexpr std::string_view channel_fetch_command = "plugin:channel|fetch";

// Where an admitted call goes.
struct PluginRoute {
    std::string set;     // `event` of `plugin:event|listen`
    std::string command; // `listen`
};
struct AppRoute {
    std::string command; // the key as the page sent it
};
using Route = std::variant<PluginRoute, AppRoute>;

// An admitted call: its route and the grants that admitted it (empty for an exempt key).
struct Admitted {
    Route route;
    std::vector<CapabilityGrant> grants;
};

// The access rule: check, decide, route. The error is the page's rejection text.
std::expected<Admitted, std::string> decide_command_access(const AccessTable& table,
                                                           std::string_view key,
                                                           std::string_view window_label,
                                                           const Caller& caller);

// Splits a key into its route: `plugin:<set>|<command>` to that set, any other key to the app.
Route route_for_key(std::string_view key);

// "Command {} not allowed by ACL", with the full key.
std::string not_allowed_by_acl_text(std::string_view key);
// "Command {} not found", with the command name.
std::string command_not_found_text(std::string_view command);
// "plugin {} not found", with the command set's name.
std::string plugin_not_found_text(std::string_view set);

} // namespace qovra::framework
