// The access table: every admitted command key with the four ways of calling it.
#pragma once

#include "framework/core/access.h"
#include "manifest/permissions.h"

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qovra::manifest {

// The windows that may call anything: the main window and the two families of game windows.
// The default label of further windows matches none of them.
inline constexpr std::array<std::string_view, 3> window_label_patterns{"main", "qovra-battle-*",
                                                                       "private-*"};

// The remote pages of grants 2 to 4: the platform origin, the sibling application's origin and
// every https subdomain of the platform domain.
std::vector<std::string> remote_grant_sources();

// The table for the program's one grant set, resolved from `manifests`: each admitted key with
// its own grants for the program's own pages and the three remote families, each grant holding
// its own compiled patterns. The own-manifest flag follows the presence of `__app-acl__`.
std::expected<framework::AccessTable, std::string> build_access_table(const ManifestMap& manifests);

} // namespace qovra::manifest
