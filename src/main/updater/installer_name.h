// What the updater accepts as an installer's file name, and how each kind is started.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qovra::shell {

inline constexpr std::string_view bad_installer_name = "bad installer name";
inline constexpr std::string_view unsupported_installer_kind = "unsupported installer kind";
inline constexpr std::size_t installer_name_max = 128;

// The page's file name reduced to something that can only name a file in the download
// directory: the part after the last "/" or "\", only ASCII letters, digits, "-", "." and "_",
// no leading or trailing dots, at most 128 characters, ending (in any case) with ".exe", ".msi",
// ".appimage" or ".deb". The name keeps the case the page gave.
std::expected<std::string, std::string> sanitize_installer_name(std::string_view filename);

enum class InstallerKind {
    // Started directly with the silent-update switches.
    windows_style,
    // Made executable and started directly.
    appimage,
    // Handed to the desktop's opener.
    desktop_opened,
};

// The kind from the path's final component, compared without regard to ASCII case.
InstallerKind installer_kind(std::string_view path);

} // namespace qovra::shell
