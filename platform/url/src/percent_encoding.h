// Percent-encoded bytes and the URL Standard's percent-encode sets.
#pragma once

#include <string>
#include <string_view>

namespace qovra::url {

enum class PercentEncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    FormUrlencoded,
};

bool in_percent_encode_set(char32_t code_point, PercentEncodeSet set);

// UTF-8 percent-encode a code point: its UTF-8 bytes, each one percent-encoded when the byte's
// code point is in `set`.
void utf8_percent_encode(std::string& out, char32_t code_point, PercentEncodeSet set);

// The same, over a whole string of code points.
std::string utf8_percent_encode(std::u32string_view input, PercentEncodeSet set);

// Percent-decoding of a byte sequence: "%XX" with two hex digits becomes the byte; anything else
// is kept as it is.
std::string percent_decode(std::string_view input);

} // namespace qovra::url
