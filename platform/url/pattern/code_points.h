// UTF-8 <-> code points at the edges of the pattern code, which works on code points inside.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qovra::urlpattern {

// Strict decoding: overlong forms, surrogates and truncated sequences are refused.
std::optional<std::u32string> decode_utf8(std::string_view input);
std::string encode_utf8(std::u32string_view input);
void append_utf8(std::string& out, char32_t code_point);

inline bool is_ascii(char32_t c) {
    return c < 0x80;
}
inline bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
inline bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// ECMAScript IdentifierStart (first) or IdentifierPart (later) code points.
bool is_valid_name_code_point(char32_t c, bool first);

// Simple case folding, the comparison a case-insensitive Unicode regular expression makes.
char32_t fold_case(char32_t c);

} // namespace qovra::urlpattern
