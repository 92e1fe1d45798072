// Which command keys the program's one grant set admits, resolved from the permission manifests.
#pragma once

#include "manifest/permissions.h"

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qovra::manifest {

// The permissions of the program's one grant set: every built-in set's default, then the
// allow permission of each page command.
std::vector<std::string> grant_set_permissions();

// The command keys that `permissions` admit, in byte-wise ascending order: bare names for the
// program's own commands, `plugin:<set>|<command>` for the built-in sets. A reference is either
// a permission of the program's own manifest (`allow-tts-speak`) or `<manifest>:<permission>`
// (`core:default`, `core:window:default`). Fails on a reference that names nothing.
std::expected<std::vector<std::string>, std::string>
resolve_allowed_keys(const ManifestMap& manifests, std::span<const std::string> permissions);

} // namespace qovra::manifest
