/*
 * Decides whether a caller may run a command and where the command goes. decide_command_access()
 * collects the matching grants through check_command_access(), which tests denials before
 * allowances while holding the table's lock. It then refuses the call, or lets it through with its
 * grants and the route split from its key.
 */
#include "framework/core/access.h"

namespace qovra::framework {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// Whole-label glob where `*` is the only wildcard. Greedy matching with one backtrack point
// is exact for a single wildcard kind and linear enough for label lengths.
bool glob_matches(std::string_view pattern, std::string_view text) {
    // p and t walk the pattern and the text; star is the last `*` seen and star_text the place in
    // the text where its run ends for now.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_text = 0;
    while (t < text.size()) {
        // Tested before the literal case, so a `*` in the text cannot use up the pattern's
        // wildcard as an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last `*` takes one more character and matching resumes behind it.
            // For "a*c" and "abcc", the first c matches but leaves text over, so the star grows to
            // "bc" and the last c ends the match.
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    // The text is used up, and remaining stars match the empty run: "main*" matches "main".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// An empty list matches nothing, so a grant with no patterns of either kind admits no window.
bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
    for (const auto& pattern : patterns)
        if (pattern.matches(label))
            return true;
    return false;
}

} // namespace

LabelPattern::LabelPattern(std::string source) : source_(std::move(source)) {}

bool LabelPattern::matches(std::string_view label) const {
    return glob_matches(source_, label);
}

GrantContext GrantContext::remote(std::shared_ptr<const UrlMatcher> pattern, std::string source) {
    return GrantContext{Remote{std::move(pattern), std::move(source)}};
}

std::string Caller::remote_origin() const {
    const auto* address = std::get_if<url::Url>(&value);
    return address != nullptr ? address->origin() : std::string();
}

// A remote grant with a null pattern matches nobody.
bool GrantContext::matches(const Caller& caller) const {
    if (const auto* remote = std::get_if<Remote>(&value)) {
        const auto* address = std::get_if<url::Url>(&caller.value);
        return address && remote->pattern && remote->pattern->matches(*address);
    }
    return caller.is_local();
}

// Returns copies of the grants, so the result stays valid after the lock is released. Denied
// grants are compared by caller only; their label patterns are not consulted.
std::optional<std::vector<CapabilityGrant>>
check_command_access(const AccessTable& table, std::string_view key, std::string_view window_label,
                     std::string_view webview_label, const Caller& caller) {
    std::lock_guard lock(table.authority.mutex());
    // GrantMap uses the default comparison, so find() needs a real std::string.
    const std::string key_text(key);

    // A denied grant whose context matches the caller refuses the call outright.
    if (auto denied = table.denied.find(key_text); denied != table.denied.end())
        for (const auto& grant : denied->second)
            if (grant.context.matches(caller))
                return std::nullopt;

    auto allowed = table.allowed.find(key_text);
    if (allowed == table.allowed.end())
        return std::nullopt;
    std::vector<CapabilityGrant> kept;
    for (const auto& grant : allowed->second) {
        if (!grant.context.matches(caller))
            continue;
        // One matching label is enough, whether by the web-view patterns or the window patterns.
        if (any_matches(grant.webview_patterns, webview_label) ||
            any_matches(grant.window_patterns, window_label))
            kept.push_back(grant);
    }
    // A returned list therefore holds at least one grant.
    if (kept.empty())
        return std::nullopt;
    return kept;
}

// "plugin:window|title" goes to set "window" with command "title". The split is at the first bar,
// so later bars stay in the command; with no bar the command is empty.
Route route_for_key(std::string_view key) {
    if (!key.starts_with(plugin_prefix))
        return AppRoute{std::string(key)};
    std::string_view rest = key.substr(plugin_prefix.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos)
        return PluginRoute{std::string(rest), std::string()};
    return PluginRoute{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

std::expected<Admitted, std::string> decide_command_access(const AccessTable& table,
                                                           std::string_view key,
                                                           std::string_view window_label,
                                                           const Caller& caller) {
    // Every window holds one web view, labelled as the window.
    auto grants = check_command_access(table, key, window_label, window_label, caller);
    if (!grants) {
        // Without grants, a plugin key is refused except for the channel fetch, and an application
        // key is refused only when the program has its own manifest. With own_manifest false and
        // no entry for "greet", that call is admitted with an empty grant list.
        bool refuse =
            (key.starts_with(plugin_prefix) || table.own_manifest) && key != channel_fetch_command;
        if (refuse)
            return std::unexpected(not_allowed_by_acl_text(key));
    }
    return Admitted{route_for_key(key),
                    grants ? std::move(*grants) : std::vector<CapabilityGrant>{}};
}

std::string not_allowed_by_acl_text(std::string_view key) {
    return "Command " + std::string(key) + " not allowed by ACL";
}

std::string command_not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

std::string plugin_not_found_text(std::string_view set) {
    return "plugin " + std::string(set) + " not found";
}

} // namespace qovra::framework
