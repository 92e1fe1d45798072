// Where the XDG base and user directories and the application's own directories are, from the
// environment the program was started with.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qovra::framework::sets {

// The numbers pages send for `resolve_directory`.
enum class BaseDirectory : int {
    Audio = 1,
    Cache = 2,
    Config = 3,
    Data = 4,
    LocalData = 5,
    Document = 6,
    Download = 7,
    Picture = 8,
    Public = 9,
    Video = 10,
    Resource = 11,
    Temp = 12,
    AppConfig = 13,
    AppData = 14,
    AppLocalData = 15,
    AppCache = 16,
    AppLog = 17,
    Desktop = 18,
    Executable = 19,
    Font = 20,
    Home = 21,
    Runtime = 22,
    Template = 23,
};

std::optional<BaseDirectory> base_directory_from_number(long long number);

struct DirectoryEnvironment {
    // Reads an environment variable; nullopt when unset.
    std::function<std::optional<std::string>(std::string_view)> getenv;
    // Reads a whole file (the user-dirs.dirs list); nullopt when it cannot be read.
    std::function<std::optional<std::string>(const std::string&)> read_file;
    std::string identifier;   // names the application's own directories
    std::string resource_dir; // where the program's own files are
    std::string temp_dir;
};

// The environment of this process, with the given identifier and resource directory.
DirectoryEnvironment process_directory_environment(std::string identifier);

std::expected<std::string, std::string> resolve_base_directory(BaseDirectory directory,
                                                               const DirectoryEnvironment& env);

// A value from user-dirs.dirs (`XDG_MUSIC_DIR="$HOME/Music"`), with $HOME expanded.
std::optional<std::string> user_dir_from_list(std::string_view list, std::string_view key,
                                              std::string_view home);

} // namespace qovra::framework::sets
