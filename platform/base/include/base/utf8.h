// UTF-8 text: decoding with the Encoding Standard's error handling, encoding, validation and the
// few walks over UTF-8 text that several modules need.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qovra::base::utf8 {

inline constexpr char32_t replacement_character = 0xFFFD;

// One code point read from UTF-8 bytes.
struct Decoded {
    char32_t code_point; // U+FFFD when the bytes are ill-formed
    std::size_t length;  // bytes taken, at least 1
    bool well_formed;
};

// Decodes the code point that starts at `offset` (which must be inside `text`). An ill-formed
// sequence takes its maximal subpart: the longest start of a well-formed sequence, or the one
// byte that cannot start one. Decoding bytes this way gives one U+FFFD per maximal subpart, as
// the Encoding Standard's UTF-8 decoder and ICU's U8_NEXT do; overlong forms, surrogates and
// values above U+10FFFF are ill-formed.
constexpr Decoded decode_at(std::string_view text, std::size_t offset) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80)
        return {lead, 1, true};
    std::size_t continuation_bytes = 0;
    char32_t code_point = 0;
    // The bounds of the second byte narrow for the leads whose full range would allow overlong
    // forms (E0, F0), surrogates (ED) or values beyond U+10FFFF (F4).
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation_bytes = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation_bytes = 2;
        code_point = lead & 0x0F;
        if (lead == 0xE0)
            lower = 0xA0;
        if (lead == 0xED)
            upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation_bytes = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0)
            lower = 0x90;
        if (lead == 0xF4)
            upper = 0x8F;
    } else {
        return {replacement_character, 1, false};
    }
    for (std::size_t taken = 1; taken <= continuation_bytes; ++taken) {
        if (offset + taken >= text.size())
            return {replacement_character, taken, false};
        const auto byte = static_cast<unsigned char>(text[offset + taken]);
        if (byte < lower || byte > upper)
            return {replacement_character, taken, false};
        lower = 0x80;
        upper = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    return {code_point, continuation_bytes + 1, true};
}

// Whether `text` is well-formed UTF-8 throughout.
bool is_valid(std::string_view text);

// The Encoding Standard's "UTF-8 decode without BOM": every ill-formed sequence becomes U+FFFD and
// a leading byte order mark stays. This is what a browser's conversion of the bytes to a string
// gives.
std::u32string decode_without_bom(std::string_view bytes);

// "UTF-8 decode without BOM or fail": nullopt for bytes that are not well-formed UTF-8.
std::optional<std::u32string> decode_without_bom_or_fail(std::string_view bytes);

// Appends the UTF-8 form of `code_point`; a surrogate or a value above U+10FFFF, which has none,
// is written as U+FFFD.
void append(std::string& out, char32_t code_point);

std::string encode(std::u32string_view code_points);

// The Unicode White_Space property (unchanged since Unicode 6.3).
constexpr bool is_white_space(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680)
        return true;
    if (c >= 0x2000 && c <= 0x200A)
        return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// `text` without the White_Space characters at either end. Ill-formed bytes are not white space,
// so trimming stops at them.
std::string_view trim_white_space(std::string_view text);

// The first `count` code points of `text` (all of it when it has fewer). An ill-formed sequence
// counts as one, so the cut never splits a well-formed character.
std::string_view first_code_points(std::string_view text, std::size_t count);

} // namespace qovra::base::utf8
