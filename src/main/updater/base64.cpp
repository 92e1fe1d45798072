#include "main/updater/base64.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qovra::shell {
namespace {

constexpr std::int8_t skipped = -1;
constexpr std::int8_t refused = -2;
constexpr std::int8_t end_of_text = -3;

// Each byte's six-bit value, or what the byte means when it is no symbol.
constexpr std::array<std::int8_t, 256> symbol_values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(refused);
    for (int i = 0; i < 26; ++i) {
        values['A' + i] = static_cast<std::int8_t>(i);
        values['a' + i] = static_cast<std::int8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i) {
        values['0' + i] = static_cast<std::int8_t>(52 + i);
    }
    values['+'] = 62;
    values['/'] = 63;
    for (const unsigned char blank : {'\t', '\n', '\r', ' '}) {
        values[blank] = skipped;
    }
    values['='] = end_of_text;
    return values;
}();

// The six-bit value of each symbol already moved to its place in a quartet's 24 bits; a byte
// that is no symbol sets bits above them, so one test finds it in a whole quartet.
constexpr std::uint32_t not_a_symbol = 0xff000000;

template <int Shift>
constexpr std::array<std::uint32_t, 256> placed_values = [] {
    std::array<std::uint32_t, 256> placed{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const int value = symbol_values[byte];
        placed[byte] = value < 0 ? not_a_symbol : static_cast<std::uint32_t>(value) << Shift;
    }
    return placed;
}();

std::uint32_t quartet_bits(const unsigned char* in) {
    return placed_values<18>[in[0]] | placed_values<12>[in[1]] | placed_values<6>[in[2]] |
           placed_values<0>[in[3]];
}

// Whole quartets of symbols, three bytes each, for as long as no blank, "=" or stranger
// interrupts them: the common case of a chunk, at memory speed. Each store writes one byte
// more than it keeps, which the next quartet or the buffer's slack takes. Returns how far it got.
const unsigned char* decode_quartets(const unsigned char* in, const unsigned char* end,
                                     char*& out) {
    while (end - in >= 8) {
        const std::uint32_t first = quartet_bits(in);
        const std::uint32_t second = quartet_bits(in + 4);
        if ((first | second) & not_a_symbol) {
            break;
        }
        const std::uint32_t first_bytes = __builtin_bswap32(first << 8);
        const std::uint32_t second_bytes = __builtin_bswap32(second << 8);
        std::memcpy(out, &first_bytes, 4);
        std::memcpy(out + 3, &second_bytes, 4);
        out += 6;
        in += 8;
    }
    while (end - in >= 4) {
        const std::uint32_t bits = quartet_bits(in);
        if (bits & not_a_symbol) {
            break;
        }
        out[0] = static_cast<char>(bits >> 16);
        out[1] = static_cast<char>(bits >> 8);
        out[2] = static_cast<char>(bits);
        out += 3;
        in += 4;
    }
    return in;
}

} // namespace

std::optional<std::string> decode_base64(std::string_view text) {
    std::string out;
    if (!decode_base64_into(text, out)) {
        return std::nullopt;
    }
    return out;
}

bool decode_base64_into(std::string_view text, std::string& out) {
    bool accepted = true;
    // Never more than three bytes for every four symbols, plus what a short tail gives.
    out.resize_and_overwrite(text.size() / 4 * 3 + 3, [&](char* buffer, std::size_t) {
        char* write = buffer;
        const auto* in = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = in + text.size();
        std::uint32_t pending = 0;
        int pending_bits = 0;
        while (in < end) {
            if (pending_bits == 0) {
                in = decode_quartets(in, end, write);
                if (in == end) {
                    break;
                }
            }
            const int value = symbol_values[*in++];
            if (value == end_of_text) {
                break;
            }
            if (value == skipped) {
                continue;
            }
            if (value == refused) {
                accepted = false;
                return std::size_t{0};
            }
            pending = (pending << 6) | static_cast<std::uint32_t>(value);
            pending_bits += 6;
            if (pending_bits >= 8) {
                pending_bits -= 8;
                *write++ = static_cast<char>((pending >> pending_bits) & 0xFF);
                // Only the bits not yet emitted are kept, so `pending` never overflows.
                pending &= (1u << pending_bits) - 1;
            }
        }
        return static_cast<std::size_t>(write - buffer);
    });
    return accepted;
}

} // namespace qovra::shell
