// The updater's base64 reader against a plain reference of its documented rules, and the round
// trip from an encoding of the input bytes.
#include "fuzz_check.h"
#include "main/updater/base64.h"

#include <optional>
#include <string>

namespace {

using qovra::fuzz::check;

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard alphabet; TAB, LF, CR and SPACE skipped; the first "=" ends the text; leftover bits
// short of a byte dropped; any other byte before the first "=" refuses the whole text.
std::optional<std::string> reference_decode(std::string_view text) {
    std::string sextets;
    for (const char c : text) {
        if (c == '=') {
            break;
        }
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            continue;
        }
        const auto at = alphabet.find(c);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        sextets.push_back(static_cast<char>(at));
    }
    std::string bytes;
    for (std::size_t bit = 0; bit + 8 <= sextets.size() * 6; bit += 8) {
        unsigned value = 0;
        for (std::size_t b = bit; b < bit + 8; ++b) {
            const unsigned sextet = static_cast<unsigned char>(sextets[b / 6]);
            value = (value << 1) | ((sextet >> (5 - b % 6)) & 1u);
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

std::string encode(std::string_view bytes, bool padded) {
    std::string out;
    std::size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[at]) << 16 |
                           static_cast<unsigned char>(bytes[at + 1]) << 8 |
                           static_cast<unsigned char>(bytes[at + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) {
            out.push_back(alphabet[(v >> shift) & 63]);
        }
    }
    const std::size_t rest = bytes.size() - at;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[at]) << 16;
        if (rest == 2) {
            v |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        }
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        if (rest == 2) {
            out.push_back(alphabet[(v >> 6) & 63]);
        }
        if (padded) {
            out.append(3 - rest, '=');
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = qovra::fuzz::as_text(data, size);

    const auto decoded = qovra::shell::decode_base64(text);
    const auto expected = reference_decode(text);
    check(decoded.has_value() == expected.has_value(), "accepts a different set of texts");
    check(!decoded || *decoded == *expected, "decodes to different bytes");

    for (const bool padded : {true, false}) {
        std::string encoded = encode(text, padded);
        // Line breaks every 76 symbols, as MIME writers put them, must not change the bytes.
        if (padded) {
            for (std::size_t at = 76; at < encoded.size(); at += 78) {
                encoded.insert(at, "\r\n");
            }
        }
        const auto back = qovra::shell::decode_base64(encoded);
        check(back.has_value() && *back == text, "an encoding does not decode to its bytes");
    }
    return 0;
}
