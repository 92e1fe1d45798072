// Reads the Web Platform Tests' JSON data files, whose strings have UTF-16 semantics.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qovra::url::test {

// Replaces every \u escape of a lone surrogate by \uFFFD, as a browser's UTF-16 to UTF-8
// conversion would, so that the JSON reader (which rejects them) accepts the text.
std::string replace_lone_surrogate_escapes(std::string_view json_text);

// The file parsed, or nullopt with `error` set when it cannot be read or parsed.
std::optional<nlohmann::json> read_wpt_json(const std::string& path, std::string& error);

} // namespace qovra::url::test
