// The permission manifests: for each command set, which permission allows or denies which
// commands, and what the set's `default` permission stands for.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qovra::manifest {

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions; // permission identifiers, order kept
};

struct CommandPermission {
    std::string identifier{}; // `allow-` or `deny-` and the command with hyphens for underscores
    std::vector<std::string> commands_allowed{};
    std::vector<std::string> commands_denied{};
    std::optional<std::string> description{};
    std::optional<std::vector<nlohmann::json>> scopes_allowed{};
    std::optional<std::vector<nlohmann::json>> scopes_denied{};
    std::optional<std::vector<std::string>> platforms{}; // none: every platform
    std::optional<std::uint64_t> version{};
};

struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, CommandPermission> permissions;
    std::map<std::string, PermissionSet> permission_sets;
    std::optional<nlohmann::json> global_scope_schema;
};

// Keyed by command-set name; std::map keeps the keys in byte-wise ascending order.
using ManifestMap = std::map<std::string, PermissionManifest>;

// The key of the program's own manifest; its presence makes the access rule refuse every bare
// command that no grant admits.
inline constexpr std::string_view app_manifest_key = "__app-acl__";

// The umbrella manifest whose default set stands for every built-in set's default.
inline constexpr std::string_view core_manifest_key = "core";

// The program's twenty page commands, in byte-wise ascending order.
std::span<const std::string_view> page_commands();

// `allow-qovra-window-ctl` from ("allow", "qovra_window_ctl").
std::string permission_identifier(std::string_view prefix, std::string_view command);

// The eleven manifests: the program's own, the umbrella `core`, and the nine standard ones.
ManifestMap build_manifest_map();

} // namespace qovra::manifest
