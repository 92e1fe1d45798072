#include "unicode_text.h"

#include <cstdint>
#include <memory>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qovra::shell {
namespace {

// ICU's decoder works on int32_t offsets; every text handled here is far below that size.
struct Decoded {
    UChar32 code_point; // negative for an ill-formed sequence
    std::size_t next;
};

Decoded decode_at(std::string_view text, std::size_t offset) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto index = static_cast<std::int32_t>(offset);
    const auto length = static_cast<std::int32_t>(text.size());
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    return {c, static_cast<std::size_t>(index)};
}

bool is_white_space(UChar32 c) {
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

} // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decode_at(text, at);
        if (d.code_point < 0) {
            return false;
        }
        at = d.next;
    }
    return true;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decode_at(text, begin);
        if (!is_white_space(d.code_point)) {
            break;
        }
        begin = d.next;
    }
    // Walk forward again and remember where the last non-blank character ended; decoding
    // backwards would need the same care for ill-formed bytes.
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();) {
        const Decoded d = decode_at(text, at);
        if (!is_white_space(d.code_point)) {
            end = d.next;
        }
        at = d.next;
    }
    return text.substr(begin, end - begin);
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
        at = decode_at(text, at).next;
    }
    return text.substr(0, at);
}

std::string to_lower_full(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // "" is ICU's root locale: no Turkish or Lithuanian special rules.
    std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const auto length = static_cast<std::int32_t>(text.size());
    // Lower-casing at most triples the length in UTF-8; try that first, then the size ICU asks for.
    std::string out(text.size() * 3 + 4, '\0');
    status = U_ZERO_ERROR;
    std::int32_t needed = ucasemap_utf8ToLower(
        map.get(), out.data(), static_cast<std::int32_t>(out.size()), text.data(), length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(needed), '\0');
        status = U_ZERO_ERROR;
        needed = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<std::int32_t>(out.size()),
                                      text.data(), length, &status);
    }
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    out.resize(static_cast<std::size_t>(needed));
    return out;
}

} // namespace qovra::shell
