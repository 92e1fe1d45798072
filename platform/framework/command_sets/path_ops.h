// Text operations on POSIX paths for pages: nothing here touches the file system.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qovra::framework::sets {

bool is_absolute_path(std::string_view path);

// Collapses repeated separators, "." and ".."; a relative path keeps its leading "..", a root
// path never rises above "/". The empty path and a path that collapses to nothing are ".".
std::string normalize_path(std::string_view path);

// The parts joined with "/" and normalised; empty parts are skipped.
std::string join_paths(const std::vector<std::string>& parts);

// From `cwd`, each part in turn: an absolute part starts again from it. Normalised.
std::string resolve_paths(std::string_view cwd, const std::vector<std::string>& parts);

// The last component; `suffix` is removed from its end when it is a proper suffix.
std::expected<std::string, std::string> base_name(std::string_view path,
                                                  std::optional<std::string_view> suffix);
// Everything before the last component: "/" for "/a", "." for "a".
std::expected<std::string, std::string> directory_name(std::string_view path);
// The last component's extension without its dot; a leading dot (".bashrc") is no extension.
std::expected<std::string, std::string> extension_name(std::string_view path);

} // namespace qovra::framework::sets
