#include "main/updater/installer_name.h"

#include <array>

namespace qovra::shell {
namespace {

// Checked in this order.
constexpr std::array<std::string_view, 4> installer_endings{".exe", ".msi", ".appimage", ".deb"};

bool is_kept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string_view final_component(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

std::expected<std::string, std::string> sanitize_installer_name(std::string_view filename) {
    if (const auto separator = filename.find_last_of("/\\"); separator != std::string_view::npos) {
        filename.remove_prefix(separator + 1);
    }
    std::string name;
    for (const char c : filename) {
        if (is_kept(c)) {
            name += c;
        }
    }
    // Leading dots would make a hidden file or "..", trailing ones hide the real ending.
    const auto first = name.find_first_not_of('.');
    if (first == std::string::npos) {
        return std::unexpected(std::string(bad_installer_name));
    }
    name = name.substr(first, name.find_last_not_of('.') - first + 1);
    if (name.size() > installer_name_max) {
        return std::unexpected(std::string(bad_installer_name));
    }
    const std::string lower = ascii_lower(name);
    for (const std::string_view ending : installer_endings) {
        if (lower.ends_with(ending)) {
            return name;
        }
    }
    return std::unexpected(std::string(unsupported_installer_kind));
}

InstallerKind installer_kind(std::string_view path) {
    // Bytes that are not UTF-8 are never one of the ASCII endings, so comparing the raw bytes
    // gives the same answer as comparing a decoded name.
    const std::string name = ascii_lower(final_component(path));
    if (name.ends_with(".exe") || name.ends_with(".msi")) {
        return InstallerKind::windows_style;
    }
    if (name.ends_with(".appimage")) {
        return InstallerKind::appimage;
    }
    return InstallerKind::desktop_opened;
}

} // namespace qovra::shell
