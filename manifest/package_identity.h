// Who the program is: the values the framework reports for it and the switches it runs with.
#pragma once

#include <cstdint>
#include <string_view>

namespace qovra::manifest {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string_view pre_release{}; // empty: none
    std::string_view build{};       // empty: none
};

// Answered by the framework's app queries (`plugin:app|name`, `plugin:app|version`).
struct PackageIdentity {
    std::string_view name;
    SemanticVersion version;
    std::string_view version_text;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name; // the program's name in underscore form
};

// Configuration that acts at run time.
struct AppConfig {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    // A local directory; the source of the placeholder page.
    std::string_view frontend_dist;
    // Pages call commands through the framework's global script object, so it is always there.
    bool with_global_script_object = true;
    // GTK is initialised without an application id, so several copies can run side by side.
    bool identifier_as_gtk_application_id = false;
    bool freeze_script_prototype = false;
};

const PackageIdentity& package_identity();
const AppConfig& app_config();

} // namespace qovra::manifest
