/*
 * Builds the manifest map that permission references are resolved against. Every command, whether
 * a page command or one from a standard set, gets an allow and a deny permission under a derived
 * identifier. Default sets then bundle allow permissions, and the core manifest's default bundles
 * the defaults of the standard sets.
 */
#include "manifest/permissions.h"

#include "manifest/standard_command_sets.h"

#include <algorithm>
#include <array>

namespace qovra::manifest {
namespace {

using namespace std::string_view_literals;

// Feeds both the program's own manifest and page_commands, from which the grant set is made, so a
// name added here is also granted.
constexpr std::array page_command_names{
    "qovra_app_ready"sv,
    "qovra_gate_open"sv,
    "qovra_gate_show"sv,
    "qovra_open_app_window"sv,
    "qovra_open_window"sv,
    "qovra_signin_forget"sv,
    "qovra_signin_forget_here"sv,
    "qovra_signin_mint"sv,
    "qovra_signin_share"sv,
    "qovra_signin_state"sv,
    "qovra_update_begin"sv,
    "qovra_update_chunk"sv,
    "qovra_update_install"sv,
    "qovra_window_ctl"sv,
    "tts_available"sv,
    "tts_speak"sv,
    "tts_stop"sv,
    // Granted, but the shell has no handler: the dispatcher declines them.
    "yorv_devtools"sv,
    "yorv_private_window"sv,
    "yorv_set_options"sv,
};

CommandPermission allow(std::string_view command) {
    return {.identifier = permission_identifier("allow", command),
            .commands_allowed = {std::string(command)}};
}

CommandPermission deny(std::string_view command) {
    return {.identifier = permission_identifier("deny", command),
            .commands_denied = {std::string(command)}};
}

void add_allow_and_deny(PermissionManifest& manifest, std::string_view command) {
    for (auto permission : {allow(command), deny(command)}) {
        // Copied first because the text is needed twice, as the map key and inside the permission
        // that is moved. On a repeated identifier emplace keeps the earlier entry.
        auto identifier = permission.identifier;
        manifest.permissions.emplace(std::move(identifier), std::move(permission));
    }
}

PermissionSet default_set(std::vector<std::string> permissions) {
    return {.identifier = "default", .description = "", .permissions = std::move(permissions)};
}

// No default set: naming `core:default` never grants a page command.
PermissionManifest app_manifest() {
    PermissionManifest manifest;
    for (auto command : page_command_names) {
        add_allow_and_deny(manifest, command);
    }
    return manifest;
}

// Defines no permissions of its own, only references such as "core:window:default", which are
// fully qualified and so lead on to the other manifests.
PermissionManifest core_manifest() {
    std::vector<std::string> defaults;
    for (const auto& set : standard_command_sets()) {
        defaults.push_back("core:" + std::string(set.name) + ":default");
    }
    PermissionManifest manifest;
    manifest.default_set = default_set(std::move(defaults));
    return manifest;
}

PermissionManifest standard_manifest(const StandardCommandSet& set) {
    PermissionManifest manifest;
    std::vector<std::string> defaults;
    for (auto command : set.default_commands) {
        add_allow_and_deny(manifest, command);
        defaults.push_back(permission_identifier("allow", command));
    }
    // These can be referenced too, but stay out of the default set, so "core:default" does not
    // admit them.
    for (auto command : set.other_commands) {
        add_allow_and_deny(manifest, command);
    }
    manifest.default_set = default_set(std::move(defaults));
    return manifest;
}

} // namespace

std::span<const std::string_view> page_commands() {
    return page_command_names;
}

std::string permission_identifier(std::string_view prefix, std::string_view command) {
    std::string identifier(prefix);
    identifier += '-';
    identifier += command;
    // Starts behind the prefix and its hyphen, so only the command changes: "qovra_window_ctl"
    // gives "allow-qovra-window-ctl". Names that differ only in "_" and "-" would share an
    // identifier.
    std::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()) + 1,
                 identifier.end(), '_', '-');
    return identifier;
}

ManifestMap build_manifest_map() {
    ManifestMap map;
    map.emplace(app_manifest_key, app_manifest());
    map.emplace(core_manifest_key, core_manifest());
    for (const auto& set : standard_command_sets()) {
        // The key must have the form that core_manifest writes into its references, or
        // "core:default" would fail to resolve.
        map.emplace("core:" + std::string(set.name), standard_manifest(set));
    }
    return map;
}

} // namespace qovra::manifest
