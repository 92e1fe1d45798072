/*
 * Turns a directory kind into a path, using only the environment object it is given, so the same
 * rules run against the real process or a made-up one. XDG variables come first and fall back to
 * places under the home directory; user folders such as music are looked up in the user-dirs.dirs
 * list. Application directories add the identifier to the matching base. What cannot be determined
 * comes back as an error text.
 */
#include "framework/command_sets/base_directories.h"

#include "framework/command_sets/path_ops.h"

#include <cstdlib>
#include <fstream>
#include <glib.h>
#include <sstream>
#include <unistd.h>

namespace qovra::framework::sets {
namespace {

// Relative values are invalid in the XDG variables and are ignored, as the standard asks.
std::optional<std::string> absolute_env(const DirectoryEnvironment& env, std::string_view name) {
    auto value = env.getenv(name);
    if (!value || !is_absolute_path(*value))
        return std::nullopt;
    return value;
}

// HOME is the only source; when it is unset or relative, lookups that depend on it fail with this
// text.
std::expected<std::string, std::string> home(const DirectoryEnvironment& env) {
    if (auto value = absolute_env(env, "HOME"))
        return normalize_path(*value);
    return std::unexpected(std::string("the home directory is not known"));
}

// A usable variable is taken as it is, without the fallback part, and then HOME is not needed.
// With HOME=/home/u and XDG_CACHE_HOME unset or relative, `.cache` gives /home/u/.cache.
std::expected<std::string, std::string> xdg(const DirectoryEnvironment& env,
                                            std::string_view variable, std::string_view fallback) {
    if (auto value = absolute_env(env, variable))
        return normalize_path(*value);
    auto base = home(env);
    if (!base)
        return base;
    return join_paths({*base, std::string(fallback)});
}

std::expected<std::string, std::string> user_dir(const DirectoryEnvironment& env,
                                                 std::string_view key, std::string_view what) {
    // Home is required even when the list holds an absolute path, because it is passed along to
    // expand `$HOME` entries.
    auto base = home(env);
    if (!base)
        return base;
    auto config = xdg(env, "XDG_CONFIG_HOME", ".config");
    if (config) {
        // An unreadable list and a list without a usable entry are treated alike: both go on to
        // the defaults below.
        if (auto list = env.read_file(*config + "/user-dirs.dirs")) {
            if (auto found = user_dir_from_list(*list, key, *base))
                return *found;
        }
    }
    // Only the desktop has a default of its own; an unset other directory is unknown.
    if (key == "XDG_DESKTOP_DIR")
        return *base + "/Desktop";
    return std::unexpected("the user's " + std::string(what) + " directory is not set");
}

std::expected<std::string, std::string> app_dir(const DirectoryEnvironment& env,
                                                std::string_view variable,
                                                std::string_view fallback, std::string_view tail) {
    auto base = xdg(env, variable, fallback);
    if (!base)
        return base;
    return join_paths({*base, env.identifier, std::string(tail)});
}

} // namespace

// The range is checked on the wide type before the cast, so a large number cannot wrap into a
// valid one. It relies on Audio and Template being the lowest and highest enumerators.
std::optional<BaseDirectory> base_directory_from_number(long long number) {
    if (number < static_cast<int>(BaseDirectory::Audio) ||
        number > static_cast<int>(BaseDirectory::Template))
        return std::nullopt;
    return static_cast<BaseDirectory>(number);
}

// Reads shell-style assignments. For key XDG_MUSIC_DIR and home /home/u, the line
// `XDG_MUSIC_DIR="$HOME/Music"` is cut to `$HOME/Music`, and replacing the first five characters
// gives /home/u/Music.
std::optional<std::string> user_dir_from_list(std::string_view list, std::string_view key,
                                              std::string_view home) {
    std::istringstream lines{std::string(list)};
    std::string line;
    std::optional<std::string> found;
    while (std::getline(lines, line)) {
        std::string_view text = line;
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        // The `="` must follow the key directly, so a longer name that merely begins with the key
        // does not match, nor do comment lines or assignments with spaces around the sign.
        if (!text.starts_with(key) || text.substr(key.size()).substr(0, 2) != "=\"")
            continue;
        text.remove_prefix(key.size() + 2);
        // Searching from the end keeps an escaped quote inside the value.
        auto close = text.rfind('"');
        if (close == std::string_view::npos)
            continue;
        text = text.substr(0, close);
        std::string value;
        if (text.starts_with("$HOME")) {
            value = std::string(home) + std::string(text.substr(5));
        } else if (is_absolute_path(text)) {
            value = std::string(text);
        } else {
            continue;
        }
        // Backslash escapes only quote the next character.
        std::string unescaped;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            unescaped += value[i];
        }
        // The search goes on, so the last usable entry wins, as it would in a shell; a malformed
        // later line leaves the earlier value in place.
        found = normalize_path(unescaped);
    }
    return found;
}

// The two functions read the environment and files afresh at each call, whereas the resource and
// temporary directories are fixed when this object is made.
DirectoryEnvironment process_directory_environment(std::string identifier) {
    DirectoryEnvironment env;
    env.getenv = [](std::string_view name) -> std::optional<std::string> {
        // The name is copied into a string because getenv needs a terminating null, which a view
        // does not promise.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr)
            return std::nullopt;
        return std::string(value);
    };
    env.read_file = [](const std::string& path) -> std::optional<std::string> {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream text;
        // An empty file yields an empty text, not nullopt, which is kept for a file that cannot be
        // opened.
        text << in.rdbuf();
        return text.str();
    };
    env.identifier = std::move(identifier);
    // The link text is allocated by GLib and freed below. On failure resource_dir stays empty,
    // which the lookup later reports as not known.
    char* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (exe != nullptr) {
        auto parent = directory_name(exe);
        env.resource_dir = parent ? *parent : std::string();
        g_free(exe);
    }
    env.temp_dir = g_get_tmp_dir();
    return env;
}

std::expected<std::string, std::string> resolve_base_directory(BaseDirectory directory,
                                                               const DirectoryEnvironment& env) {
    using D = BaseDirectory;
    switch (directory) {
    case D::Audio:
        return user_dir(env, "XDG_MUSIC_DIR", "music");
    case D::Cache:
        return xdg(env, "XDG_CACHE_HOME", ".cache");
    case D::Config:
        return xdg(env, "XDG_CONFIG_HOME", ".config");
    case D::Data:
    case D::LocalData:
        return xdg(env, "XDG_DATA_HOME", ".local/share");
    case D::Document:
        return user_dir(env, "XDG_DOCUMENTS_DIR", "documents");
    case D::Download:
        return user_dir(env, "XDG_DOWNLOAD_DIR", "download");
    case D::Picture:
        return user_dir(env, "XDG_PICTURES_DIR", "pictures");
    case D::Public:
        return user_dir(env, "XDG_PUBLICSHARE_DIR", "public");
    case D::Video:
        return user_dir(env, "XDG_VIDEOS_DIR", "videos");
    case D::Template:
        return user_dir(env, "XDG_TEMPLATES_DIR", "templates");
    case D::Desktop:
        return user_dir(env, "XDG_DESKTOP_DIR", "desktop");
    case D::Resource:
        if (env.resource_dir.empty())
            return std::unexpected(std::string("the resource directory is not known"));
        return env.resource_dir;
    case D::Temp:
        return normalize_path(env.temp_dir.empty() ? "/tmp" : env.temp_dir);
    case D::AppConfig:
        return app_dir(env, "XDG_CONFIG_HOME", ".config", "");
    case D::AppData:
    case D::AppLocalData:
        return app_dir(env, "XDG_DATA_HOME", ".local/share", "");
    case D::AppCache:
        return app_dir(env, "XDG_CACHE_HOME", ".cache", "");
    case D::AppLog:
        return app_dir(env, "XDG_DATA_HOME", ".local/share", "logs");
    case D::Executable:
        return xdg(env, "XDG_BIN_HOME", ".local/bin");
    // Has no variable of its own and follows the data directory, for example
    // /home/u/.local/share/fonts.
    case D::Font: {
        auto data = xdg(env, "XDG_DATA_HOME", ".local/share");
        if (!data)
            return data;
        return *data + "/fonts";
    }
    case D::Home:
        return home(env);
    case D::Runtime:
        // There is no fallback under home here: an unset or relative variable is an error.
        if (auto value = absolute_env(env, "XDG_RUNTIME_DIR"))
            return normalize_path(*value);
        return std::unexpected(std::string("the runtime directory is not set"));
    }
    // Reached only by a value that matches no case.
    return std::unexpected(std::string("unknown directory"));
}

} // namespace qovra::framework::sets
