#include "manifest/package_identity.h"

namespace qovra::manifest {

const PackageIdentity& package_identity() {
    static constexpr PackageIdentity identity{
        .name = "Qovra-quran",
        .version = {.major = 1, .minor = 0, .patch = 0},
        .version_text = "1.0.0",
        .authors = "Qovra",
        .description = "Qovra desktop standalone \u2014 quran",
        .package_name = "qovra_quran",
    };
    return identity;
}

const AppConfig& app_config() {
    static constexpr AppConfig config{
        .product_name = "Qovra-quran",
        .version = "1.0.0",
        .identifier = "io.qovra.desktop.quran",
        .frontend_dist = "../dist-stub",
        .with_global_script_object = true,
        .identifier_as_gtk_application_id = false,
        .freeze_script_prototype = false,
    };
    return config;
}

const BundleSettings& bundle_settings() {
    static constexpr BundleSettings settings{
        .icons = {"desktop-icons/32x32.png", "desktop-icons/128x128.png",
                  "desktop-icons/128x128@2x.png", "desktop-icons/icon.png",
                  "desktop-icons/icon.ico"},
        .rpm_release = "1",
        .macos_minimum_system_version = "10.13",
        .ios_minimum_system_version = "14.0",
        .android_min_sdk_version = 24,
    };
    return settings;
}

} // namespace qovra::manifest
