#include "manifest/package_identity.h"
#include "qovra/build_config.h"

#include <gtest/gtest.h>

namespace {

using qovra::manifest::app_config;
using qovra::manifest::package_identity;

TEST(PackageIdentity, NamesTheProgram) {
    const auto& identity = package_identity();
    EXPECT_EQ(identity.name, "Qovra-quran");
    EXPECT_EQ(identity.authors, "Qovra");
    EXPECT_EQ(identity.package_name, "qovra_quran");
    EXPECT_EQ(identity.version.major, 1u);
    EXPECT_EQ(identity.version.minor, 0u);
    EXPECT_EQ(identity.version.patch, 0u);
    EXPECT_TRUE(identity.version.pre_release.empty());
    EXPECT_TRUE(identity.version.build.empty());
    EXPECT_EQ(identity.version_text, "1.0.0");
    // The project's version and the one the framework reports must not drift apart.
    EXPECT_EQ(identity.version_text, qovra::build::version);
}

TEST(PackageIdentity, DescriptionCarriesAnEmDash) {
    const auto description = package_identity().description;
    EXPECT_EQ(description, "Qovra desktop standalone \xE2\x80\x94 quran");
    EXPECT_EQ(description.size(), 34u);
}

TEST(AppConfig, RunTimeSwitches) {
    const auto& config = app_config();
    EXPECT_EQ(config.product_name, "Qovra-quran");
    EXPECT_EQ(config.version, "1.0.0");
    EXPECT_EQ(config.identifier, "io.qovra.desktop.quran");
    EXPECT_EQ(config.frontend_dist, "../dist-stub");
    EXPECT_TRUE(config.with_global_script_object);
    EXPECT_FALSE(config.identifier_as_gtk_application_id);
    EXPECT_FALSE(config.freeze_script_prototype);
}

} // namespace
