/*
 * Checks how base directories are worked out from an environment that is passed in, so the real
 * variables and files of the machine play no part. fake builds such an environment from two maps,
 * and resolved turns the result or its error into one string that tables can compare. The lookups
 * go from XDG variables to defaults under HOME, and for user folders through the user-dirs.dirs
 * list. The parser of that list and the mapping from numbers to directories are also tested
 * directly.
 */
#include "framework/command_sets/base_directories.h"

#include <gtest/gtest.h>
#include <map>

namespace qovra::framework::sets {
namespace {

DirectoryEnvironment fake(std::map<std::string, std::string> vars,
                          std::map<std::string, std::string> files = {}) {
    DirectoryEnvironment env;
    // The lambdas hold their own copies of the maps, so the environment stays usable after the
    // arguments are gone. A name that is not in the map reads as an unset variable, which differs
    // from an empty one.
    env.getenv = [vars](std::string_view name) -> std::optional<std::string> {
        auto found = vars.find(std::string(name));
        if (found == vars.end())
            return std::nullopt;
        return found->second;
    };
    env.read_file = [files](const std::string& path) -> std::optional<std::string> {
        auto found = files.find(path);
        if (found == files.end())
            return std::nullopt;
        return found->second;
    };
    env.identifier = "ir.example.app";
    env.resource_dir = "/opt/app";
    env.temp_dir = "/tmp";
    return env;
}

// Errors get a prefix, so a table row can expect a path or a failure in the same column.
std::string resolved(BaseDirectory dir, const DirectoryEnvironment& env) {
    auto path = resolve_base_directory(dir, env);
    return path ? *path : "error: " + path.error();
}

TEST(BaseDirectories, XdgVariablesAndTheirDefaults) {
    using D = BaseDirectory;
    auto defaults = fake({{"HOME", "/home/u"}});
    auto set = fake({{"HOME", "/home/u"},
                     {"XDG_CONFIG_HOME", "/cfg"},
                     {"XDG_DATA_HOME", "/data/"},
                     {"XDG_CACHE_HOME", "relative/cache"}, // invalid: ignored
                     {"XDG_RUNTIME_DIR", "/run/user/1"}});
    struct Case {
        D dir;
        // A reference, so both environments have to outlive the table; they are declared before
        // it.
        const DirectoryEnvironment& env;
        std::string expected;
    };
    // With the variable set to /data/, Data loses the trailing slash and AppData adds the
    // identifier, giving /data/ir.example.app. The relative cache path is passed over in favour of
    // the default under HOME. Desktop falls back to a folder in HOME when no list exists, while
    // Video and Runtime have no fallback and report an error.
    for (const auto& c : std::vector<Case>{
             {D::Home, defaults, "/home/u"},
             {D::Config, defaults, "/home/u/.config"},
             {D::Config, set, "/cfg"},
             {D::Data, set, "/data"},
             {D::Cache, set, "/home/u/.cache"},
             {D::AppConfig, defaults, "/home/u/.config/ir.example.app"},
             {D::AppData, set, "/data/ir.example.app"},
             {D::AppLocalData, set, "/data/ir.example.app"},
             {D::AppCache, defaults, "/home/u/.cache/ir.example.app"},
             {D::AppLog, defaults, "/home/u/.local/share/ir.example.app/logs"},
             {D::Font, set, "/data/fonts"},
             {D::Executable, defaults, "/home/u/.local/bin"},
             {D::Resource, defaults, "/opt/app"},
             {D::Temp, defaults, "/tmp"},
             {D::Runtime, set, "/run/user/1"},
             {D::Runtime, defaults, "error: the runtime directory is not set"},
             {D::Desktop, defaults, "/home/u/Desktop"},
             {D::Video, defaults, "error: the user's videos directory is not set"},
         }) {
        EXPECT_EQ(resolved(c.dir, c.env), c.expected) << static_cast<int>(c.dir);
    }
    // A relative HOME counts as no home at all, by the same rule that rejects relative XDG values.
    EXPECT_EQ(resolved(D::Home, fake({{"HOME", "not/absolute"}})),
              "error: the home directory is not known");
}

TEST(BaseDirectories, UserDirsList) {
    // Each entry probes one rule: $HOME is expanded, a relative value is refused, leading blanks
    // and escaped quotes are accepted, the last of two equal keys wins, and XDG_MUSIC_DIRX must
    // not be taken for XDG_MUSIC_DIR.
    std::string list = "# written by xdg-user-dirs-update\n"
                       "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
                       "XDG_VIDEOS_DIR=\"relative/videos\"\n"
                       "  XDG_PICTURES_DIR=\"/srv/My \\\"Pics\\\"\"\n"
                       "XDG_DOWNLOAD_DIR=\"$HOME/Old\"\n"
                       "XDG_DOWNLOAD_DIR=\"$HOME/New\"\n"
                       "XDG_MUSIC_DIRX=\"/wrong\"\n";
    EXPECT_EQ(user_dir_from_list(list, "XDG_MUSIC_DIR", "/home/u"), "/home/u/Music");
    EXPECT_EQ(user_dir_from_list(list, "XDG_PICTURES_DIR", "/home/u"), "/srv/My \"Pics\"");
    EXPECT_EQ(user_dir_from_list(list, "XDG_DOWNLOAD_DIR", "/home/u"), "/home/u/New");
    // A refused relative value looks the same to the caller as the key missing from the list on
    // the next line.
    EXPECT_EQ(user_dir_from_list(list, "XDG_VIDEOS_DIR", "/home/u"), std::nullopt);
    EXPECT_EQ(user_dir_from_list(list, "XDG_TEMPLATES_DIR", "/home/u"), std::nullopt);

    // The list exists only under the configured /cfg, so a lookup in /home/u/.config would find
    // nothing and the two folders below would not resolve to these paths.
    auto env =
        fake({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}}, {{"/cfg/user-dirs.dirs", list}});
    EXPECT_EQ(resolved(BaseDirectory::Audio, env), "/home/u/Music");
    EXPECT_EQ(resolved(BaseDirectory::Download, env), "/home/u/New");
}

TEST(BaseDirectories, NumbersPagesSend) {
    EXPECT_EQ(base_directory_from_number(1), BaseDirectory::Audio);
    EXPECT_EQ(base_directory_from_number(21), BaseDirectory::Home);
    EXPECT_EQ(base_directory_from_number(23), BaseDirectory::Template);
    // The accepted numbers run from 1 to 23. Values just outside, and negative ones, must give
    // nullopt and not an enum value without a name.
    EXPECT_EQ(base_directory_from_number(0), std::nullopt);
    EXPECT_EQ(base_directory_from_number(24), std::nullopt);
    EXPECT_EQ(base_directory_from_number(-5), std::nullopt);
}

} // namespace
} // namespace qovra::framework::sets
