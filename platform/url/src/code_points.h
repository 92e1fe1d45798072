// The code point classes that the URL Standard names.
#pragma once

#include <string>
#include <string_view>

namespace qovra::url {

// Marks the end of input in the parsers' pointer arithmetic.
inline constexpr char32_t eof_code_point = 0xFFFFFFFF;

constexpr bool is_ascii(char32_t c) {
    return c < 0x80;
}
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

// Narrows code points the caller knows to be ASCII.
inline std::string ascii_narrow(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points)
        out.push_back(static_cast<char>(c));
    return out;
}

} // namespace qovra::url
