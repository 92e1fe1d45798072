/*
 * Turns bytes into padded base64 text and back, three bytes to four characters at a time. Both
 * directions pack a group into one 24-bit number and cut it up with shifts, and no state is kept
 * between calls. Decoding is strict about form: a length that is not a multiple of four, a foreign
 * character or misplaced padding gives nullopt, while empty input gives an empty string.
 */
#include "harness/base64.h"

#include <cstddef>
#include <cstdint>

namespace qovra::test {
namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

} // namespace

std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        unsigned value = 0;
        for (size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            // Padding counts only in the last two places of the last group; an '=' elsewhere goes
            // to sextet(), which returns -1. "TQ==" ends with pad 2 and yields the single byte
            // 'M'.
            if (c == '=' && last && j >= 2) {
                ++pad;
                value <<= 6;
                continue;
            }
            int bits = sextet(c);
            // A symbol after padding, as in "TQ=A", is refused as well.
            if (bits < 0 || pad > 0) {
                return std::nullopt;
            }
            value = (value << 6) | static_cast<unsigned>(bits);
        }
        out.push_back(static_cast<char>((value >> 16) & 0xff));
        if (pad < 2) {
            out.push_back(static_cast<char>((value >> 8) & 0xff));
        }
        if (pad < 1) {
            out.push_back(static_cast<char>(value & 0xff));
        }
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    static constexpr char symbols[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
        if (left > 1)
            group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        if (left > 2)
            group |= static_cast<unsigned char>(bytes[at + 2]);
        out += symbols[(group >> 18) & 63];
        out += symbols[(group >> 12) & 63];
        out += left > 1 ? symbols[(group >> 6) & 63] : '=';
        out += left > 2 ? symbols[group & 63] : '=';
    }
    return out;
}

} // namespace qovra::test
