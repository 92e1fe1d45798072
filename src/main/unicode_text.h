// Small UTF-8 helpers shared by the locale rules, the script quoting and the speech commands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qovra::shell {

// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Removes characters with the Unicode White_Space property from both ends.
std::string_view trim_white_space(std::string_view text);

// The first `count` Unicode scalar values of `text` (all of it when shorter). An ill-formed
// sequence counts as one value, so the cut never splits a well-formed character.
std::string_view first_scalars(std::string_view text, std::size_t count);

// Full Unicode lower-casing with the root locale (so U+0130 becomes "i" and a combining dot).
std::string to_lower_full(std::string_view text);

} // namespace qovra::shell
