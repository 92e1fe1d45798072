// The pattern parser: a pattern string into a part list, and a part list back into the
// normalised pattern string.
#pragma once

#include "url/pattern/error.h"
#include "url/pattern/part.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace qovra::urlpattern {

// Validates and encodes one piece of fixed text of a pattern string.
using EncodingCallback = std::expected<std::string, PatternError> (*)(std::string_view);

// Longer pattern strings are refused before any work is done on them.
inline constexpr std::size_t max_pattern_length = 16 * 1024;

std::expected<PartList, PatternError> parse_pattern_string(std::string_view input,
                                                           const Options& options,
                                                           EncodingCallback encoding_callback);

std::string generate_pattern_string(const PartList& parts, const Options& options);

// The regular expression text a segment wildcard stands for, e.g. "[^\/]+?".
std::string generate_segment_wildcard_regexp(const Options& options);
inline constexpr std::string_view full_wildcard_regexp_value = ".*";

// "convert a modifier to a string": "*", "?", "+" or "".
std::string_view modifier_to_string(PartModifier modifier);
std::string escape_regexp_string(std::string_view input);
std::string escape_pattern_string(std::string_view input);

} // namespace qovra::urlpattern
