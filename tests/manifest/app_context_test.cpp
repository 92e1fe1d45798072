#include "manifest/app_context.h"
#include "manifest/own_assets.h"
#include "manifest/permissions.h"
#include "manifest/window_icon.h"

#include <algorithm>
#include <any>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace qovra;

TEST(AppContext, CarriesIdentityIconAssetsManifestsAndTable) {
    auto context = manifest::build_app_context(manifest::own_asset_table());
    ASSERT_TRUE(context) << context.error();

    EXPECT_EQ(context->identity.name, "Qovra-quran");
    EXPECT_EQ(context->identity.version, "1.0.0");
    EXPECT_EQ(context->identity.identifier, "io.qovra.desktop.quran");

    ASSERT_TRUE(context->default_window_icon);
    const auto icon = manifest::default_window_icon();
    EXPECT_EQ(context->default_window_icon->width, 32);
    EXPECT_EQ(context->default_window_icon->height, 32);
    EXPECT_TRUE(std::equal(icon.rgba.begin(), icon.rgba.end(),
                           context->default_window_icon->rgba.begin(),
                           context->default_window_icon->rgba.end()));

    ASSERT_EQ(context->assets.size(), 1u);
    const auto& page = context->assets.at("/index.html");
    EXPECT_EQ(page.mime_type, "text/html");
    EXPECT_EQ(std::string(page.bytes.begin(), page.bytes.end()), manifest::placeholder_page());

    const auto* manifests = std::any_cast<manifest::ManifestMap>(&context->permission_manifests);
    ASSERT_NE(manifests, nullptr);
    EXPECT_EQ(manifests->size(), 11u);

    EXPECT_EQ(context->access_table.allowed.size(), 112u);
    EXPECT_TRUE(context->access_table.own_manifest);
}

} // namespace
