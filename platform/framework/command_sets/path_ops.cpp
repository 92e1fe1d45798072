/*
 * Splits, folds and rejoins POSIX paths purely as text, so links are not followed and nothing has
 * to exist. The two joining functions glue their parts with plain slashes and leave the repeated
 * separators and dots to normalize_path. The functions that pick out a name, parent or extension
 * work on the path as given, without normalising it first, and answer with an error quoting the
 * input when there is no such part.
 */
#include "framework/command_sets/path_ops.h"

namespace qovra::framework::sets {
namespace {

// The views point into the caller's text, which must outlive them. Empty pieces are dropped:
// "/a//b/" gives "a" and "b", so whether the path was absolute has to be remembered separately.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The last component once trailing separators are ignored; empty for "/" and "".
std::string_view last_component(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/")
        return {};
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string quoted(std::string_view path) {
    return "`" + std::string(path) + "`";
}

} // namespace

bool is_absolute_path(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

std::string normalize_path(std::string_view path) {
    bool absolute = is_absolute_path(path);
    std::vector<std::string_view> kept;
    for (std::string_view part : components(path)) {
        if (part == ".")
            continue;
        if (part == "..") {
            // A ".." cancels the component before it, unless that is itself a kept "..". Thus
            // "a/../../b" becomes "../b", while "/../a" becomes "/a" because an absolute path
            // drops the surplus.
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!absolute)
                kept.push_back(part);
            continue;
        }
        kept.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            out += '/';
        out += kept[i];
    }
    if (out.empty())
        return ".";
    return out;
}

std::string join_paths(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty())
            continue;
        // No separator before the first non-empty part, or a relative "a" would turn into "/a". A
        // later absolute part does not start again: "/a" and "/b" give "/a/b".
        if (!joined.empty())
            joined += '/';
        joined += part;
    }
    return normalize_path(joined);
}

std::string resolve_paths(std::string_view cwd, const std::vector<std::string>& parts) {
    std::string current(cwd);
    for (const auto& part : parts) {
        if (part.empty())
            continue;
        // Everything gathered so far is discarded here: "/home" with "a", "/b", "c" ends as
        // "/b/c".
        if (is_absolute_path(part))
            current = part;
        else
            current += "/" + part;
    }
    return normalize_path(current);
}

std::expected<std::string, std::string> base_name(std::string_view path,
                                                  std::optional<std::string_view> suffix) {
    std::string_view name = last_component(path);
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(quoted(path) + " has no file name");
    // The strict size comparison keeps the name from becoming empty: ".txt" with suffix ".txt"
    // stays ".txt", while "a.txt" becomes "a".
    if (suffix && !suffix->empty() && name.size() > suffix->size() && name.ends_with(*suffix))
        name.remove_suffix(suffix->size());
    return std::string(name);
}

std::expected<std::string, std::string> directory_name(std::string_view path) {
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    if (trimmed.empty() || trimmed == "/")
        return std::unexpected(quoted(path) + " has no parent directory");
    auto slash = trimmed.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(".");
    // Separators may be doubled before the last component too: "/a//b" leaves "/a/", trimmed to
    // "/a". For "/a" nothing is left, which means the root.
    std::string_view parent = trimmed.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/')
        parent.remove_suffix(1);
    return parent.empty() ? std::string("/") : std::string(parent);
}

std::expected<std::string, std::string> extension_name(std::string_view path) {
    std::string_view name = last_component(path);
    auto dot = name.rfind('.');
    // The last dot counts, so "a.tar.gz" gives "gz". A dot at the start or at the very end, as in
    // "a.", yields no extension.
    if (name == ".." || dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return std::unexpected(quoted(path) + " has no extension");
    return std::string(name.substr(dot + 1));
}

} // namespace qovra::framework::sets
