#include "url/host.h"

#include "url/code_points.h"
#include "url/idna.h"
#include "url/percent_encoding.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace qovra::url {

namespace {

std::vector<std::string_view> strictly_split_on_dots(std::string_view input) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

struct Ipv4Number {
    std::uint64_t value;
    bool validation_error;
};

// Numbers beyond 2^32 all fail later the same way; stop growing there so nothing overflows.
constexpr std::uint64_t ipv4_number_cap = std::uint64_t{1} << 33;

// The IPv4 number parser.
std::optional<Ipv4Number> parse_ipv4_number(std::string_view input) {
    // 1. The empty string is failure.
    if (input.empty())
        return std::nullopt;
    // 2-5. A "0x" prefix means radix 16, a leading "0" radix 8.
    bool validation_error = false;
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        validation_error = true;
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        validation_error = true;
        input.remove_prefix(1);
        radix = 8;
    }
    // 6. Nothing left after the prefix is zero.
    if (input.empty())
        return Ipv4Number{0, true};
    // 7-8. Every code point must be a radix-R digit.
    std::uint64_t output = 0;
    for (char c : input) {
        unsigned digit;
        if (radix == 16 && is_ascii_hex_digit(static_cast<unsigned char>(c)))
            digit = hex_value(static_cast<unsigned char>(c));
        else if (radix == 10 && is_ascii_digit(static_cast<unsigned char>(c)))
            digit = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7')
            digit = c - '0';
        else
            return std::nullopt;
        output = std::min(output * radix + digit, ipv4_number_cap);
    }
    return Ipv4Number{output, validation_error};
}

} // namespace

// The ends in a number checker.
bool ends_in_a_number(std::string_view input) {
    auto parts = strictly_split_on_dots(input);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty() && std::ranges::all_of(last, [](char c) {
            return is_ascii_digit(static_cast<unsigned char>(c));
        }))
        return true;
    return parse_ipv4_number(last).has_value();
}

// The IPv4 parser.
std::expected<Ipv4Address, ParseError> parse_ipv4(std::string_view input) {
    // 1-2. Split on dots; one trailing empty part is allowed.
    auto parts = strictly_split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    // 4. More than four parts is failure.
    if (parts.size() > 4)
        return std::unexpected(ParseError::Ipv4Invalid);
    // 5-6. Every part must be a number.
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        auto result = parse_ipv4_number(part);
        if (!result)
            return std::unexpected(ParseError::Ipv4Invalid);
        numbers.push_back(result->value);
    }
    // 8. All but the last fit in a byte.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::unexpected(ParseError::Ipv4Invalid);
    }
    // 9. The last fills the remaining bytes.
    std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit)
        return std::unexpected(ParseError::Ipv4Invalid);
    // 10-14. Combine.
    std::uint64_t ipv4 = numbers.back();
    for (std::size_t counter = 0; counter + 1 < numbers.size(); ++counter)
        ipv4 += numbers[counter] << (8 * (3 - counter));
    return static_cast<Ipv4Address>(ipv4);
}

// The IPv6 parser.
std::expected<Ipv6Address, ParseError> parse_ipv6(std::u32string_view input) {
    const auto failure = std::unexpected(ParseError::Ipv6Invalid);
    Ipv6Address address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    auto c = [&] {
        return pointer < input.size() ? input[pointer] : eof_code_point;
    };
    auto remaining_starts_with = [&](char32_t next) {
        return pointer + 1 < input.size() && input[pointer + 1] == next;
    };

    // 5. A leading "::".
    if (c() == ':') {
        if (!remaining_starts_with(':'))
            return failure;
        pointer += 2;
        compress = ++piece_index;
    }
    // 6. Pieces.
    while (c() != eof_code_point) {
        if (piece_index == 8)
            return failure;
        if (c() == ':') {
            if (compress)
                return failure;
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && is_ascii_hex_digit(c())) {
            value = value * 0x10 + hex_value(c());
            ++pointer;
            ++length;
        }
        if (c() == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0)
                return failure;
            pointer -= length;
            if (piece_index > 6)
                return failure;
            int numbers_seen = 0;
            while (c() != eof_code_point) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (c() == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return failure;
                }
                if (!is_ascii_digit(c()))
                    return failure;
                while (is_ascii_digit(c())) {
                    unsigned number = c() - '0';
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return failure;
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255)
                        return failure;
                    ++pointer;
                }
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            if (numbers_seen != 4)
                return failure;
            break;
        }
        if (c() == ':') {
            ++pointer;
            if (c() == eof_code_point)
                return failure;
        } else if (c() != eof_code_point) {
            return failure;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // 7. Move the pieces after the compression to the end.
    if (compress) {
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        // 8. Without compression every piece must be given.
        return failure;
    }
    return address;
}

std::string serialize_ipv4(Ipv4Address address) {
    std::string output;
    for (int shift = 24; shift >= 0; shift -= 8) {
        output += std::to_string((address >> shift) & 0xFF);
        if (shift != 0)
            output.push_back('.');
    }
    return output;
}

// The IPv6 serializer: the first longest run of two or more zero pieces becomes "::".
std::string serialize_ipv6(const Ipv6Address& address) {
    std::optional<std::size_t> compress;
    std::size_t longest = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && address[end] == 0)
            ++end;
        if (end - i > longest) {
            longest = end - i;
            compress = i;
        }
        i = end;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string output;
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0)
            continue;
        ignore0 = false;
        if (compress == i) {
            output += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        // Lowest-case hex without leading zeros.
        std::string piece;
        unsigned value = address[i];
        do {
            piece.insert(piece.begin(), hex[value & 0xF]);
            value >>= 4;
        } while (value != 0);
        output += piece;
        if (i != 7)
            output.push_back(':');
    }
    return output;
}

// The host parser.
std::expected<std::string, ParseError> parse_host(std::u32string_view input, bool is_opaque) {
    // 1. "[" starts an IPv6 address, which must end with "]".
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2)
            return std::unexpected(ParseError::Ipv6Invalid);
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::unexpected(address.error());
        return "[" + serialize_ipv6(*address) + "]";
    }
    // 2. The opaque-host parser.
    if (is_opaque) {
        if (std::ranges::any_of(input, is_forbidden_host_code_point))
            return std::unexpected(ParseError::OpaqueHostInvalid);
        return utf8_percent_encode(input, PercentEncodeSet::C0Control);
    }
    // 5. Percent-decode, then UTF-8 decode without BOM.
    std::string domain = utf8_encode(utf8_decode(percent_decode(utf8_encode(input))));
    // 6-7. The domain parser.
    auto ascii_domain = domain_to_ascii(domain);
    if (!ascii_domain)
        return ascii_domain;
    // 8. A domain ending in a number is an IPv4 address or nothing.
    if (ends_in_a_number(*ascii_domain)) {
        auto address = parse_ipv4(*ascii_domain);
        if (!address)
            return std::unexpected(address.error());
        return serialize_ipv4(*address);
    }
    return ascii_domain;
}

} // namespace qovra::url
