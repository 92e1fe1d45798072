#include "main/script/script_quoting.h"

#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qovra::shell {
namespace {

constexpr UChar32 replacement_character = 0xFFFD;

bool is_not_printable(UChar32 c) {
    if (c == U' ') {
        return false;
    }
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:        // Cc
    case U_FORMAT_CHAR:         // Cf
    case U_SURROGATE:           // Cs
    case U_PRIVATE_USE_CHAR:    // Co
    case U_UNASSIGNED:          // Cn
    case U_LINE_SEPARATOR:      // Zl
    case U_PARAGRAPH_SEPARATOR: // Zp
    case U_SPACE_SEPARATOR:     // Zs
        return true;
    default:
        return false;
    }
}

void append_code_point_escape(std::string& out, UChar32 c) {
    // \u{...} rather than \0 or \xNN: it never runs into a following digit and is the one form
    // that strict-mode code and template literals accept for every code point.
    constexpr char digits[] = "0123456789abcdef";
    char hex[8];
    std::size_t count = 0;
    auto value = static_cast<std::uint32_t>(c);
    do {
        hex[count++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    out += "\\u{";
    while (count > 0) {
        out.push_back(hex[--count]);
    }
    out.push_back('}');
}

} // namespace

std::string quote_script_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) {
            append_code_point_escape(out, replacement_character);
            continue;
        }
        switch (c) {
        case U'"':
            out += "\\\"";
            continue;
        case U'\\':
            out += "\\\\";
            continue;
        case U'\t':
            out += "\\t";
            continue;
        case U'\n':
            out += "\\n";
            continue;
        case U'\r':
            out += "\\r";
            continue;
        default:
            break;
        }
        if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || is_not_printable(c)) {
            append_code_point_escape(out, c);
        } else {
            out.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
        }
    }
    out.push_back('"');
    return out;
}

} // namespace qovra::shell
