/*
 * Offers the text helpers: UTF-8 checking and trimming are passed on to base::utf8, while
 * json_quote() builds a JSON string literal itself.
 */
#include "qovra/signin/text.h"

#include "base/utf8.h"

#include <array>

namespace qovra::signin {

bool is_valid_utf8(std::string_view text) {
    return base::utf8::is_valid(text);
}

std::string_view trim_white_space(std::string_view text) {
    return base::utf8::trim_white_space(text);
}

// Adds the surrounding quotes too. Bytes from 0x80 up are copied unchanged, so the result is valid
// JSON only if the input is valid UTF-8.
std::string json_quote(std::string_view text) {
    static constexpr std::array<char, 16> hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case 8:
            out += "\\b";
            break;
        case 9:
            out += "\\t";
            break;
        case 10:
            out += "\\n";
            break;
        case 12:
            out += "\\f";
            break;
        case 13:
            out += "\\r";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0x0F];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

} // namespace qovra::signin
