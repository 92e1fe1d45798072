// Where the updater keeps the installer it receives: `qovra-update` in the system temporary
// directory. That place is shared by every local user, so the directory is only used when it is
// this user's own, private, real directory; otherwise another user could swap the installer that
// is about to be run.
#pragma once

#include "base/unique_fd.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qovra::shell {

inline constexpr std::string_view download_directory_name = "qovra-update";
inline constexpr std::string_view untrusted_download_directory = "untrusted download directory";

// $TMPDIR when set, else /tmp.
std::filesystem::path system_temp_directory();

// Creates the download directory in `temp_directory` (missing parents of the temporary directory as
// usual, the directory itself private to this user) and opens it. An existing one is used only when
// it is a real directory owned by this user, and is made private again.
std::expected<base::UniqueFd, std::string>
prepare_download_directory(const std::filesystem::path& temp_directory);

// Opens an existing download directory at `path` with the same checks, creating nothing.
std::expected<base::UniqueFd, std::string>
open_download_directory(const std::filesystem::path& path);

// The path as text for a page: bytes that are not UTF-8 become U+FFFD.
std::string path_display_text(const std::filesystem::path& path);

// The operating system's text for an error number.
std::string os_error_text(int error_number);

} // namespace qovra::shell
