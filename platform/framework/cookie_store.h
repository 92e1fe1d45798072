// Where the pages' cookies outlive the program: a SQLite file in the program's data folder,
// readable by its owner only, made before WebKit opens it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace qovra::framework {

inline constexpr std::string_view cookie_file_name = "cookies.sqlite";

// The folder WebKit's default data manager keeps local storage and the rest in:
// $XDG_DATA_HOME/<program name>.
std::filesystem::path program_data_directory();

// Makes `directory` (and its missing parents) with mode 0700 and the cookie file in it with mode
// 0600, tightening an existing folder or file of ours that others could read; the content of an
// existing file stays. Gives the file's path, or "<path>: <system error>".
std::expected<std::filesystem::path, std::string>
prepare_cookie_file(const std::filesystem::path& directory);

} // namespace qovra::framework
