// Opening the sign-in directory only when it is safe to keep files in it.
#pragma once

#include "base/unique_fd.h"

#include <expected>
#include <filesystem>
#include <string>

namespace qovra::signin {

// The operating system's description of an error number.
std::string os_error_text(int error);

// Opens the sign-in directory for use with the *at() calls. It must be a directory owned by
// this user; where others may write to its parent (the shared temporary directory), the
// directory itself must not be a symbolic link, so nobody can point us at a place of theirs.
std::expected<base::UniqueFd, std::string> open_signin_dir(const std::filesystem::path& dir);

// Creates the directory with all missing parents (mode 0777 less the umask).
std::expected<void, std::string> create_signin_dir(const std::filesystem::path& dir);

} // namespace qovra::signin
