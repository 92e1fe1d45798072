// Everything the framework needs at build time to assemble the application, in one value.
#pragma once

#include "framework/context.h"

#include <expected>
#include <string>

namespace qovra::manifest {

// The program's own origin's files (only the placeholder page), in the framework's form.
framework::AssetTable own_asset_table();

// The identity, the default window icon, `assets`, the permission manifests (a ManifestMap in
// the context's manifest slot) and the access table. Straight-line construction of built-in
// values; an error means the built-in values themselves are broken.
std::expected<framework::Context, std::string> build_app_context(framework::AssetTable assets);

} // namespace qovra::manifest
