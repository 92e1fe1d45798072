/*
 * Builds the table that maps each admitted command key to its grants. The keys come from resolving
 * the grant set against the manifests; every key then receives a freshly built list with one local
 * grant followed by one for each remote source. A failed resolution or a remote source that does
 * not compile fails the whole table, so no partial table is returned.
 */
#include "manifest/access_table.h"

#include "manifest/access_keys.h"
#include "qovra/build_config.h"

namespace qovra::manifest {
namespace {

std::vector<framework::LabelPattern> window_patterns() {
    std::vector<framework::LabelPattern> patterns;
    for (auto source : window_label_patterns) {
        patterns.emplace_back(std::string(source));
    }
    return patterns;
}

// Called once per key, since the list is moved into the table and each grant owns its patterns.
std::expected<std::vector<framework::CapabilityGrant>, std::string> grants_for_one_key() {
    std::vector<framework::CapabilityGrant> grants;
    grants.push_back({.context = framework::GrantContext::local(),
                      .window_patterns = window_patterns(),
                      .webview_patterns = {},
                      .scope = std::nullopt});
    for (const auto& source : remote_grant_sources()) {
        auto context = framework::GrantContext::remote(source);
        if (!context) {
            return std::unexpected("remote grant " + source + ": " + context.error());
        }
        grants.push_back({.context = std::move(*context),
                          .window_patterns = window_patterns(),
                          .webview_patterns = {},
                          .scope = std::nullopt});
    }
    return grants;
}

} // namespace

// The order here is the order of the remote grants behind the local one. The first two entries are
// complete origins, the third a wildcard pattern for subdomains.
std::vector<std::string> remote_grant_sources() {
    return {std::string(build::platform_origin), std::string(build::sibling_origin),
            "https://*." + std::string(build::platform_domain)};
}

std::expected<framework::AccessTable, std::string>
build_access_table(const ManifestMap& manifests) {
    const auto permissions = grant_set_permissions();
    auto keys = resolve_allowed_keys(manifests, permissions);
    if (!keys) {
        return std::unexpected(keys.error());
    }
    framework::AccessTable table;
    // The resolved keys are distinct, so no entry collides with another, and each can be moved out
    // because the list is not used again.
    for (auto& key : *keys) {
        auto grants = grants_for_one_key();
        if (!grants) {
            return std::unexpected(grants.error());
        }
        table.allowed.emplace(std::move(key), std::move(*grants));
    }
    table.own_manifest = manifests.contains(std::string(app_manifest_key));
    return table;
}

} // namespace qovra::manifest
