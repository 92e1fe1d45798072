/*
 * Works out the package format by asking three questions in a fixed order and stopping at the
 * first yes: AppImage mount, dpkg file lists, then the RPM database. The facts about the process
 * are gathered into a probe first and judged separately, so detection can run on a probe filled
 * with other values. The cheap string comparison comes first, and the child process for rpm is
 * started last.
 */
#include "framework/command_sets/bundle_type.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glib.h>

namespace qovra::framework::sets {
namespace {

// Requires a slash right after the directory name, so with `/tmp/app` the path `/tmp/app/bin/x`
// matches and `/tmp/app2/x` does not. Trailing slashes are trimmed first, or that check would look
// one character too far.
bool inside(std::string_view path, std::string_view dir) {
    while (dir.size() > 1 && dir.back() == '/')
        dir.remove_suffix(1);
    return !dir.empty() && path.size() > dir.size() && path.starts_with(dir) &&
           path[dir.size()] == '/';
}

// dpkg keeps one list of installed files per package.
bool dpkg_owns(const std::string& info_dir, const std::string& executable) {
    std::error_code error;
    std::filesystem::directory_iterator entries(info_dir, error);
    // Without a dpkg directory the answer is simply no, and detection moves on to RPM.
    if (error)
        return false;
    for (const auto& entry : entries) {
        if (entry.path().extension() != ".list")
            continue;
        std::ifstream list(entry.path());
        std::string line;
        while (std::getline(list, line)) {
            if (line == executable)
                return true;
        }
    }
    return false;
}

bool rpm_database_owns(const std::string& executable) {
    bool has_database = g_file_test("/var/lib/rpm", G_FILE_TEST_IS_DIR) ||
                        g_file_test("/usr/lib/sysimage/rpm", G_FILE_TEST_IS_DIR);
    gchar* rpm = g_find_program_in_path("rpm");
    if (!has_database || rpm == nullptr) {
        g_free(rpm);
        return false;
    }
    // The path goes in as one argument of its own; no shell sees it.
    gchar* argv[] = {rpm, const_cast<gchar*>("-qf"), const_cast<gchar*>("--quiet"),
                     const_cast<gchar*>(executable.c_str()), nullptr};
    // Holds a wait status, not an exit code, so it has to go through g_spawn_check_wait_status,
    // which accepts only a normal exit with 0.
    gint status = 1;
    gboolean ran = g_spawn_sync(
        nullptr, argv, nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
        nullptr, nullptr, nullptr, &status, nullptr);
    g_free(rpm);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    // Set but empty counts as unset.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

} // namespace

BundleProbe process_bundle_probe() {
    BundleProbe probe;
    if (char* exe = g_file_read_link("/proc/self/exe", nullptr)) {
        probe.executable = exe;
        g_free(exe);
    }
    probe.appimage = env("APPIMAGE");
    probe.appdir = env("APPDIR");
    probe.rpm_owns = rpm_database_owns;
    return probe;
}

std::optional<std::string> detect_bundle_type(const BundleProbe& probe) {
    if (probe.executable.empty())
        return std::nullopt;
    // The variables alone could be inherited from another program; the mount must hold us.
    if (probe.appimage && probe.appdir && inside(probe.executable, *probe.appdir))
        return "appimage";
    if (dpkg_owns(probe.dpkg_info_dir, probe.executable))
        return "deb";
    if (probe.rpm_owns && probe.rpm_owns(probe.executable))
        return "rpm";
    return std::nullopt;
}

} // namespace qovra::framework::sets
