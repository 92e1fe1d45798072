// Byte-level text helpers shared by the record, the marker and the platform calls.
#pragma once

#include <string>
#include <string_view>

namespace qovra::signin {

// Whether the bytes form well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Removes the characters with the Unicode White_Space property from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// A JSON string literal: `"` and `\` escaped, the short escapes for 8, 9, 10, 12 and 13,
// `\u00xx` for the other bytes below 32, every other byte unchanged.
std::string json_quote(std::string_view text);

} // namespace qovra::signin
