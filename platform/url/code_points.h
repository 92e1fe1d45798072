// Code points, the classes the URL Standard names, and UTF-8 conversion.
#pragma once

#include <string>
#include <string_view>

namespace qovra::url {

// Marks the end of input in the parsers' pointer arithmetic.
inline constexpr char32_t eof_code_point = 0xFFFFFFFF;
inline constexpr char32_t replacement_character = 0xFFFD;

constexpr bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_upper_alpha(char32_t c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool is_ascii_lower_alpha(char32_t c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool is_ascii_alpha(char32_t c) {
    return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
constexpr bool is_ascii_alphanumeric(char32_t c) {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool is_c0_control(char32_t c) {
    return c <= 0x1F;
}
constexpr bool is_c0_control_or_space(char32_t c) {
    return c <= 0x20;
}
constexpr bool is_ascii_tab_or_newline(char32_t c) {
    return c == '\t' || c == '\n' || c == '\r';
}
// The forbidden host code points.
constexpr bool is_forbidden_host_code_point(char32_t c) {
    switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}
// The forbidden domain code points: the forbidden host code points, C0 controls, "%" and DEL.
constexpr bool is_forbidden_domain_code_point(char32_t c) {
    return is_forbidden_host_code_point(c) || is_c0_control(c) || c == '%' || c == 0x7F;
}
constexpr char32_t ascii_lowercase(char32_t c) {
    return is_ascii_upper_alpha(c) ? c + 0x20 : c;
}

// Value of an ASCII hex digit; the caller has checked is_ascii_hex_digit.
constexpr unsigned hex_value(char32_t c) {
    if (is_ascii_digit(c))
        return c - '0';
    return (ascii_lowercase(c) - 'a') + 10;
}

// Inputs arrive as UTF-8 bytes. Malformed sequences become U+FFFD (one per maximal subpart, as
// the Encoding Standard's UTF-8 decoder does), which is what a browser's conversion of the same
// bytes to a string would give; the URL parsers then see only scalar values and never fail on
// encoding alone.
std::u32string utf8_decode(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);
std::string utf8_encode(std::u32string_view code_points);

// Narrows code points the caller knows to be ASCII.
std::string ascii_narrow(std::u32string_view code_points);

} // namespace qovra::url
