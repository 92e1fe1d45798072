// The initialization script's quoting. Evaluated as script, the literal must give back the input
// (ill-formed UTF-8 read as U+FFFD); the target checks the cheaper equivalent: the literal is
// well-formed UTF-8 between double quotes, holds no raw control character, line feed, carriage
// return, U+2028 or U+2029, and undoing its escapes gives back the input.
#include "fuzz_check.h"
#include "main/script/script_quoting.h"

#include <cstdint>
#include <optional>
#include <string>

namespace {

using qovra::fuzz::check;

void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

struct Decoded {
    std::uint32_t code_point;
    std::size_t length; // bytes taken; for an ill-formed run, its maximal subpart
    bool well_formed;
};

// One step of UTF-8 decoding with the Unicode Standard's "maximal subpart" rule (Table 3-7).
Decoded decode_one(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned lead = byte(at);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0xFFFD, 1, false};
    }
    std::uint32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) {
            return {0xFFFD, i, false};
        }
        const unsigned next = byte(at + i);
        const unsigned from = i == 1 ? low : 0x80;
        const unsigned to = i == 1 ? high : 0xBF;
        if (next < from || next > to) {
            return {0xFFFD, i, false};
        }
        value = value << 6 | (next & 0x3F);
    }
    return {value, length, true};
}

std::string with_replacements(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decode_one(text, at);
        append_utf8(out, d.code_point);
        at += d.length;
    }
    return out;
}

// The literal's body with its escapes undone, or nothing when an escape is not one of ours.
std::optional<std::string> unescape(std::string_view body) {
    std::string out;
    for (std::size_t at = 0; at < body.size();) {
        const char c = body[at];
        if (c == '"') {
            return std::nullopt; // a bare quote would end the literal early
        }
        if (c != '\\') {
            out.push_back(c);
            ++at;
            continue;
        }
        if (at + 1 >= body.size()) {
            return std::nullopt;
        }
        const char kind = body[at + 1];
        at += 2;
        switch (kind) {
        case '"':
            out.push_back('"');
            continue;
        case '\\':
            out.push_back('\\');
            continue;
        case 't':
            out.push_back('\t');
            continue;
        case 'n':
            out.push_back('\n');
            continue;
        case 'r':
            out.push_back('\r');
            continue;
        case 'u':
            break;
        default:
            return std::nullopt;
        }
        if (at >= body.size() || body[at] != '{') {
            return std::nullopt;
        }
        const auto close = body.find('}', at);
        if (close == std::string_view::npos || close == at + 1 || close - at - 1 > 6) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = at + 1; i < close; ++i) {
            const char h = body[i];
            unsigned digit = 0;
            if (h >= '0' && h <= '9') {
                digit = static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                digit = static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                digit = static_cast<unsigned>(h - 'A' + 10);
            } else {
                return std::nullopt;
            }
            value = value << 4 | digit;
        }
        // A surrogate escape evaluates to a lone UTF-16 unit, which no UTF-8 input can give.
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return std::nullopt;
        }
        append_utf8(out, value);
        at = close + 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = qovra::fuzz::as_text(data, size);
    const std::string literal = qovra::shell::quote_script_string(input);

    check(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"',
          "the literal is not between double quotes", literal);
    for (std::size_t at = 0; at < literal.size();) {
        const Decoded d = decode_one(literal, at);
        check(d.well_formed, "the literal is not well-formed UTF-8", literal);
        const std::uint32_t c = d.code_point;
        check(c >= 0x20 && !(c >= 0x7F && c <= 0x9F), "a raw control character", literal);
        check(c != 0x2028 && c != 0x2029, "a raw line or paragraph separator", literal);
        at += d.length;
    }

    const auto body = std::string_view(literal).substr(1, literal.size() - 2);
    const auto unescaped = unescape(body);
    check(unescaped.has_value(), "an escape that is not ours, or a bare quote", literal);
    check(*unescaped == with_replacements(input), "undoing the escapes does not give the input",
          literal);
    return 0;
}
