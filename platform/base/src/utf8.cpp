/*
 * Reads UTF-8 by stepping forward with decode_at, and writes code points back as UTF-8. The
 * reading loops advance by the decoded length, which is at least 1, so they end on ill-formed
 * input too. They differ in what such input does: is_valid and decode_without_bom_or_fail give up,
 * decode_without_bom keeps the U+FFFD, trimming treats it as text to keep, and first_code_points
 * counts it as one.
 */
#include "base/utf8.h"

namespace qovra::base::utf8 {

bool is_valid(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const Decoded decoded = decode_at(text, offset);
        if (!decoded.well_formed)
            return false;
        offset += decoded.length;
    }
    return true;
}

std::u32string decode_without_bom(std::string_view bytes) {
    std::u32string out;
    // A code point takes at least one byte, so this is an upper bound and the string does not grow
    // again.
    out.reserve(bytes.size());
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Decoded decoded = decode_at(bytes, offset);
        out.push_back(decoded.code_point);
        offset += decoded.length;
    }
    return out;
}

std::optional<std::u32string> decode_without_bom_or_fail(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Decoded decoded = decode_at(bytes, offset);
        if (!decoded.well_formed)
            return std::nullopt;
        out.push_back(decoded.code_point);
        offset += decoded.length;
    }
    return out;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return;
    }
    // Two bytes, five bits and then six: U+00E9 becomes C3 A9.
    if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        return;
    }
    // Must come before the three-byte case, which then writes the replacement as EF BF BD.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = replacement_character;
    if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        return;
    }
    // Four bytes: U+1F600 becomes F0 9F 98 80.
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

std::string encode(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points)
        append(out, c);
    return out;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded decoded = decode_at(text, begin);
        if (!decoded.well_formed || !is_white_space(decoded.code_point))
            break;
        begin += decoded.length;
    }
    // Forward again to the end of the last character that is not white space: walking back from
    // the end would have to find where an ill-formed run starts, which only a forward walk knows.
    std::size_t end = begin;
    // `end` moves past kept characters alone, so inner white space survives: "a b  " gives "a b".
    for (std::size_t offset = begin; offset < text.size();) {
        const Decoded decoded = decode_at(text, offset);
        offset += decoded.length;
        if (!decoded.well_formed || !is_white_space(decoded.code_point))
            end = offset;
    }
    return text.substr(begin, end - begin);
}

std::string_view first_code_points(std::string_view text, std::size_t count) {
    std::size_t offset = 0;
    for (std::size_t taken = 0; taken < count && offset < text.size(); ++taken)
        offset += decode_at(text, offset).length;
    return text.substr(0, offset);
}

} // namespace qovra::base::utf8
