/*
 * Holds the program's identity and run-time switches as compile-time constants, handed out by
 * reference to static storage, so the references stay valid for the whole run.
 */
#include "manifest/package_identity.h"

#include "qovra/build_config.h"

namespace qovra::manifest {

const PackageIdentity& package_identity() {
    // The numeric version and its text come from separate build constants, which have to agree.
    static constexpr PackageIdentity identity{
        .name = "Qovra-quran",
        .version = {.major = build::version_major,
                    .minor = build::version_minor,
                    .patch = build::version_patch},
        .version_text = build::version,
        .authors = "Qovra",
        .description = "Qovra desktop standalone \u2014 quran",
        .package_name = "qovra_quran",
    };
    return identity;
}

const AppConfig& app_config() {
    // Takes the same version text as the identity above.
    static constexpr AppConfig config{
        .product_name = "Qovra-quran",
        .version = build::version,
        .identifier = "io.qovra.desktop.quran",
        .frontend_dist = "../dist-stub",
        .with_global_script_object = true,
        .identifier_as_gtk_application_id = false,
        .freeze_script_prototype = false,
    };
    return config;
}

} // namespace qovra::manifest
