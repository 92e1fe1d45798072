/*
 * Decides whether a path may be read and then reads it. The order of calls is to collect the
 * roots, pass the path through file_inside, and read the resolved path it returns rather than the
 * one that was asked for.
 */
#include "framework/command_sets/image_files.h"

#include "framework/command_sets/base_directories.h"
#include "framework/command_sets/path_ops.h"

#include <filesystem>
#include <fstream>

namespace qovra::framework::sets {

namespace fs = std::filesystem;

std::expected<std::string, std::string> file_inside(const std::string& path,
                                                    const std::vector<std::string>& roots) {
    if (!is_absolute_path(path))
        return std::unexpected("the path `" + path + "` is not absolute");
    std::error_code error;
    // Follows links and removes `..`, so the comparison below sees the real location. It also
    // fails for a path that does not exist.
    fs::path resolved = fs::canonical(path, error);
    if (error)
        return std::unexpected("cannot open `" + path + "`: " + error.message());
    for (const auto& root : roots) {
        std::error_code root_error;
        // Roots are resolved too, since a root reached through a link would otherwise never match.
        // A root that does not exist is skipped.
        fs::path base = fs::canonical(root, root_error);
        if (root_error)
            continue;
        // Compares whole path components: `/data/app2/a.png` is not inside `/data/app`, because
        // `app2` differs from `app`. When the path is the root itself nothing is left in `rest`,
        // and that is refused as well.
        auto [mismatch, rest] =
            std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
        if (mismatch != base.end() || rest == resolved.end())
            continue;
        if (!fs::is_regular_file(resolved, error))
            return std::unexpected("`" + path + "` is not a regular file");
        return resolved.string();
    }
    return std::unexpected("the path `" + path + "` is outside the application's directories");
}

std::vector<std::string> application_image_roots(const std::string& identifier) {
    auto env = process_directory_environment(identifier);
    std::vector<std::string> roots;
    for (BaseDirectory dir : {BaseDirectory::Resource, BaseDirectory::AppConfig,
                              BaseDirectory::AppData, BaseDirectory::AppCache}) {
        // A directory that cannot be resolved is left out, which narrows the choice without
        // failing the call.
        if (auto found = resolve_base_directory(dir, env))
            roots.push_back(*found);
    }
    return roots;
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected("cannot open `" + path + "`");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad())
        return std::unexpected("cannot read `" + path + "`");
    return bytes;
}

} // namespace qovra::framework::sets
