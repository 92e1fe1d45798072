// The framework's built-in command sets, as their standard permission manifests describe them:
// every command of a set, and which of them the set's default permission admits.
#pragma once

#include <span>
#include <string_view>

namespace qovra::manifest {

struct StandardCommandSet {
    std::string_view name; // `window`: manifest `core:window`, keys `plugin:window|…`
    std::span<const std::string_view> default_commands; // admitted by `core:<name>:default`
    std::span<const std::string_view> other_commands;   // permissions exist, no default grants them
};

// In the order that the umbrella manifest `core`'s default set names them.
std::span<const StandardCommandSet> standard_command_sets();

} // namespace qovra::manifest
