/*
 * Gathers the built-in identity, icon, manifests and access table into the one context value,
 * together with assets that the caller supplies. own_asset_table converts the embedded files into
 * the form that parameter takes, but build_app_context does not call it itself.
 */
#include "manifest/app_context.h"

#include "manifest/access_table.h"
#include "manifest/own_assets.h"
#include "manifest/package_identity.h"
#include "manifest/permissions.h"
#include "manifest/window_icon.h"

namespace qovra::manifest {

framework::AssetTable own_asset_table() {
    framework::AssetTable table;
    for (const auto& asset : own_assets()) {
        // Copies the bytes, so the table owns its data and does not depend on the embedded arrays.
        table.emplace(std::string(asset.path),
                      framework::Asset{.bytes = {asset.bytes.begin(), asset.bytes.end()},
                                       .mime_type = std::string(asset.mime_type)});
    }
    return table;
}

std::expected<framework::Context, std::string> build_app_context(framework::AssetTable assets) {
    const auto& config = app_config();
    const auto icon = default_window_icon();
    auto manifests = build_manifest_map();
    // Must run before the manifests are moved into the context below, because the table is
    // resolved from them.
    auto access = build_access_table(manifests);
    // Checked before the context is built, since the table is moved out of the result there.
    if (!access) {
        return std::unexpected("access table: " + access.error());
    }
    framework::Context context{
        .identity = {.name = std::string(package_identity().name),
                     .version = std::string(config.version),
                     .identifier = std::string(config.identifier)},
        .default_window_icon = framework::RgbaIcon{.width = icon.width,
                                                   .height = icon.height,
                                                   .rgba = {icon.rgba.begin(), icon.rgba.end()}},
        .assets = std::move(assets),
        .permission_manifests = std::move(manifests),
        .access_table = std::move(*access),
    };
    return context;
}

} // namespace qovra::manifest
