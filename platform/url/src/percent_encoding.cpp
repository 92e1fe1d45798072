/*
 * Decides which code points a URL part must escape, and converts between plain text and "%XX"
 * sequences. Encoding works on code points and goes through in_percent_encode_set(), while
 * decoding works on bytes and knows nothing of the sets.
 */
#include "percent_encoding.h"

#include "base/utf8.h"
#include "code_points.h"

namespace qovra::url {

// Two chains fall through: FormUrlencoded down to Query, and Fragment down to C0Control. '%'
// belongs to Component and FormUrlencoded only, so with the other sets text that is already
// encoded stays as it is.
bool in_percent_encode_set(char32_t c, PercentEncodeSet set) {
    // Each set is the one before it and a few more code points; fall through in that order.
    switch (set) {
    case PercentEncodeSet::FormUrlencoded:
        if (c == '!' || (c >= '\'' && c <= ')') || c == '~')
            return true;
        [[fallthrough]];
    case PercentEncodeSet::Component:
        if ((c >= '$' && c <= '&') || c == '+' || c == ',')
            return true;
        [[fallthrough]];
    case PercentEncodeSet::Userinfo:
        if (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= ']') ||
            c == '|')
            return true;
        [[fallthrough]];
    case PercentEncodeSet::Path:
        if (c == '?' || c == '^' || c == '`' || c == '{' || c == '}')
            return true;
        [[fallthrough]];
    case PercentEncodeSet::Query:
        if (c == ' ' || c == '"' || c == '#' || c == '<' || c == '>')
            return true;
        return is_c0_control(c) || c > 0x7E;
    // Stands outside the chain, because falling through it would add the apostrophe to Path and
    // Userinfo as well.
    case PercentEncodeSet::SpecialQuery:
        return c == '\'' || in_percent_encode_set(c, PercentEncodeSet::Query);
    // '#' is not in this set although Query has it, so Fragment cannot share that chain.
    case PercentEncodeSet::Fragment:
        if (c == ' ' || c == '"' || c == '<' || c == '>' || c == '`')
            return true;
        [[fallthrough]];
    case PercentEncodeSet::C0Control:
        return is_c0_control(c) || c > 0x7E;
    }
    return false;
}

namespace {

// "percent-encode a byte"
void percent_encode_byte(std::string& out, unsigned char byte) {
    static constexpr char upper_hex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(upper_hex[byte >> 4]);
    out.push_back(upper_hex[byte & 0xF]);
}

} // namespace

void utf8_percent_encode(std::string& out, char32_t c, PercentEncodeSet set) {
    if (c < 0x80) {
        if (in_percent_encode_set(c, set))
            percent_encode_byte(out, static_cast<unsigned char>(c));
        else
            out.push_back(static_cast<char>(c));
        return;
    }
    // Every byte of a multi-byte sequence is above U+007E, which every set holds.
    std::string bytes;
    // U+00E9 becomes the bytes C3 A9 and is written as "%C3%A9".
    base::utf8::append(bytes, c);
    for (char byte : bytes)
        percent_encode_byte(out, static_cast<unsigned char>(byte));
}

std::string utf8_percent_encode(std::u32string_view input, PercentEncodeSet set) {
    std::string out;
    out.reserve(input.size());
    for (char32_t c : input)
        utf8_percent_encode(out, c, set);
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Both digits must lie inside the input, so "%4" at the end and "%zz" keep their '%'. For
        // "%41" the byte is 4 * 16 + 1 = 65, 'A'.
        if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
            is_ascii_hex_digit(input[i + 2])) {
            out.push_back(
                static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
            // Skips the two digits, so output is not decoded again: "%2541" gives "%41".
            i += 2;
            continue;
        }
        out.push_back(input[i]);
    }
    return out;
}

} // namespace qovra::url
