// How this copy of the program was installed, told from where its executable lives.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qovra::framework::sets {

struct BundleProbe {
    std::string executable;              // the resolved path of the running program
    std::optional<std::string> appimage; // $APPIMAGE
    std::optional<std::string> appdir;   // $APPDIR, where the AppImage is mounted
    std::string dpkg_info_dir = "/var/lib/dpkg/info";
    // Whether the RPM database names the executable as a file of an installed package.
    std::function<bool(const std::string& executable)> rpm_owns;
};

BundleProbe process_bundle_probe();

// "deb", "rpm", "appimage", or none (a build tree, or a copy put in place by hand).
std::optional<std::string> detect_bundle_type(const BundleProbe& probe);

} // namespace qovra::framework::sets
