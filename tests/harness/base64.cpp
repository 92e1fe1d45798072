#include "harness/base64.h"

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
            if (c == '=' && last && j >= 2) {
                ++pad;
                value <<= 6;
                continue;
            }
            int bits = sextet(c);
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

} // namespace qovra::test
