// `plugin:path|…`: where the desktop's and the application's directories are, and text
// operations on paths.
#include "framework/command_sets/base_directories.h"
#include "framework/command_sets/path_ops.h"
#include "framework/command_sets/set_factories.h"
#include "framework/command_sets/set_support.h"

#include <unistd.h>

namespace qovra::framework::sets {
namespace {

using json = nlohmann::json;
using Result = std::expected<json, std::string>;

// Falls back to the root when getcwd fails, which includes a directory whose path with its
// terminating zero does not fit the buffer. Callers therefore always get a path to start from.
std::string current_directory() {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return "/";
    return buffer;
}

Result resolve_directory(const Call& call) {
    auto number = call.args().integer<long long>("directory");
    if (!number)
        return std::unexpected(number.error());
    // Both arguments are read before the number is looked up, so a malformed path is reported even
    // if the directory number is unknown too.
    auto path = call.args().optional_string("path");
    if (!path)
        return std::unexpected(path.error());
    auto directory = base_directory_from_number(*number);
    if (!directory)
        return std::unexpected("unknown directory " + std::to_string(*number));
    auto env = process_directory_environment(call.app().context().identity.identifier);
    auto base = resolve_base_directory(*directory, env);
    if (!base)
        return std::unexpected(base.error());
    // A missing and an empty path both mean the base directory itself, which is returned as
    // resolved, without passing through normalize_path.
    if (!*path || (*path)->empty())
        return *base;
    // Joining, not resolving: an absolute path is placed below the base, so "/data" with "/x"
    // gives "/data/x".
    return join_paths({*base, **path});
}

// Reads the argument and runs the operation before returning, so an operation may capture the
// caller's locals by reference.
Result with_path(const Call& call, auto operation) {
    auto path = call.args().string("path");
    if (!path)
        return std::unexpected(path.error());
    return operation(*path);
}

Result with_paths(const Call& call, auto operation) {
    auto paths = call.args().get<std::vector<std::string>>("paths");
    if (!paths)
        return std::unexpected(paths.error());
    return operation(*paths);
}

// Maps a command name to its operation. An error with empty text is reserved for a name this set
// does not know, so a new command must give its failures a non-empty text.
Result run(std::string_view command, const Call& call) {
    if (command == "resolve_directory")
        return resolve_directory(call);
    if (command == "basename") {
        auto ext = call.args().optional_string("ext");
        if (!ext)
            return std::unexpected(ext.error());
        return with_path(call, [&](const std::string& path) -> Result {
            // The view refers to the string held in `ext`, which outlives the call. A missing
            // argument becomes no suffix, and base_name treats an empty one the same way.
            auto suffix = *ext ? std::optional<std::string_view>(**ext) : std::nullopt;
            return base_name(path, suffix);
        });
    }
    if (command == "dirname")
        return with_path(call,
                         [](const std::string& path) -> Result { return directory_name(path); });
    if (command == "extname")
        return with_path(call,
                         [](const std::string& path) -> Result { return extension_name(path); });
    if (command == "normalize")
        return with_path(call,
                         [](const std::string& path) -> Result { return normalize_path(path); });
    // The declared Result return type turns the plain bool into a JSON boolean; the string
    // operations become JSON strings in the same way.
    if (command == "is_absolute")
        return with_path(call,
                         [](const std::string& path) -> Result { return is_absolute_path(path); });
    if (command == "join")
        return with_paths(call, [](const std::vector<std::string>& parts) -> Result {
            return join_paths(parts);
        });
    if (command == "resolve")
        return with_paths(call, [](const std::vector<std::string>& parts) -> Result {
            // The working directory is read anew on each call, and matters only for the text
            // before the last absolute part.
            return resolve_paths(current_directory(), parts);
        });
    return std::unexpected(std::string());
}

} // namespace

CommandSet path_command_set(std::shared_ptr<SetsState>) {
    return CommandSet{"path", [](std::string_view command, Call&& call) {
                          Result result = run(command, call);
                          // The reserved empty error is turned into false here, leaving the call
                          // unanswered. Other results, failures included, are answered and count
                          // as handled.
                          if (!result && result.error().empty())
                              return false;
                          answer(call, std::move(result));
                          return true;
                      }};
}

} // namespace qovra::framework::sets
