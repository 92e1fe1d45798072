#include "main/updater/base64.h"

#include <cstdint>

namespace qovra::shell {
namespace {

constexpr int skipped = -1;
constexpr int refused = -2;
constexpr int end_of_text = -3;

int symbol_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    switch (c) {
    case '+':
        return 62;
    case '/':
        return 63;
    case '\t':
    case '\n':
    case '\r':
    case ' ':
        return skipped;
    case '=':
        return end_of_text;
    default:
        return refused;
    }
}

} // namespace

std::optional<std::string> decode_base64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t pending = 0;
    int pending_bits = 0;
    for (const char c : text) {
        const int value = symbol_value(static_cast<unsigned char>(c));
        if (value == end_of_text) {
            break;
        }
        if (value == skipped) {
            continue;
        }
        if (value == refused) {
            return std::nullopt;
        }
        pending = (pending << 6) | static_cast<std::uint32_t>(value);
        pending_bits += 6;
        if (pending_bits >= 8) {
            pending_bits -= 8;
            out += static_cast<char>((pending >> pending_bits) & 0xFF);
            // Only the bits not yet emitted are kept, so `pending` never overflows.
            pending &= (1u << pending_bits) - 1;
        }
    }
    return out;
}

} // namespace qovra::shell
