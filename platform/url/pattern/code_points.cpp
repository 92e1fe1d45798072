/*
 * Converts between UTF-8 and UTF-32 for the pattern code and answers two Unicode questions with
 * ICU data: which code points may appear in a name, and how one folds for comparison. Decoding is
 * all or nothing, while encoding has no failure path and builds on the single code point writer.
 */
#include "url/pattern/code_points.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qovra::urlpattern {

std::optional<std::u32string> decode_utf8(std::string_view input) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count is an upper bound on the result's
    // length.
    out.reserve(input.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    const auto length = static_cast<int32_t>(input.size());
    // ICU indexes with int32_t. A size that doesn't survive the cast and back is refused, or the
    // loop would stop early or never run.
    if (input.size() != static_cast<size_t>(length))
        return std::nullopt;
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        // U8_NEXT advances i past the sequence and sets c negative when it is ill-formed.
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return std::nullopt;
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

void append_utf8(std::string& out, char32_t code_point) {
    // Picks the shortest form by range: U+20AC takes the three-byte branch and becomes E2 82 AC.
    // The caller must pass a Unicode scalar value, as the range isn't checked here.
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view input) {
    std::string out;
    out.reserve(input.size());
    for (char32_t c : input)
        append_utf8(out, c);
    return out;
}

bool is_valid_name_code_point(char32_t c, bool first) {
    // IdentifierStart is ID_Start plus "$" and "_"; IdentifierPart is ID_Continue plus "$",
    // ZWNJ and ZWJ.
    if (c == '$')
        return true;
    auto cp = static_cast<UChar32>(c);
    if (first)
        return c == '_' || u_hasBinaryProperty(cp, UCHAR_ID_START);
    // "_" needs no test of its own here because ID_Continue already contains it.
    return c == 0x200C || c == 0x200D || u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE);
}

char32_t fold_case(char32_t c) {
    // Maps one code point to one code point, without the Turkic mappings: "I" folds to "i", and
    // "ß" stays itself.
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

} // namespace qovra::urlpattern
