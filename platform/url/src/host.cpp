#include "host.h"

#include "base/utf8.h"
#include "code_points.h"
#include "idna.h"
#include "percent_encoding.h"

#include <algorithm>
#include <optional>

namespace qovra::url {

namespace {

// The last part of strictly splitting `input` on ".", after dropping one trailing empty part.
// Both the IPv4 parser and the ends in a number checker start that way.
std::string_view last_part_ignoring_trailing_dot(std::string_view input) {
    if (input.ends_with('.'))
        input.remove_suffix(1);
    const auto dot = input.rfind('.');
    return dot == std::string_view::npos ? input : input.substr(dot + 1);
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
    // 2-3.
    bool validation_error = false;
    unsigned radix = 10;
    // 4. "0x" or "0X": radix 16.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        validation_error = true;
        input.remove_prefix(2);
        radix = 16;
    }
    // 5. A leading "0": radix 8.
    else if (input.size() >= 2 && input[0] == '0') {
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
        const auto code_point = static_cast<unsigned char>(c);
        unsigned digit;
        if (radix == 16 && is_ascii_hex_digit(code_point))
            digit = hex_value(code_point);
        else if (radix == 10 && is_ascii_digit(code_point))
            digit = code_point - '0';
        else if (radix == 8 && code_point >= '0' && code_point <= '7')
            digit = code_point - '0';
        else
            return std::nullopt;
        output = std::min(output * radix + digit, ipv4_number_cap);
    }
    // 9.
    return Ipv4Number{output, validation_error};
}

// "find the IPv6 address compressed piece index": the first longest run of two or more zero
// pieces.
std::optional<std::size_t> compressed_piece_index(const Ipv6Address& address) {
    // 1-4.
    std::optional<std::size_t> longest_index;
    std::size_t longest_size = 1;
    std::optional<std::size_t> found_index;
    std::size_t found_size = 0;
    // 5.
    for (std::size_t piece_index = 0; piece_index < address.size(); ++piece_index) {
        if (address[piece_index] != 0) {
            if (found_size > longest_size) {
                longest_index = found_index;
                longest_size = found_size;
            }
            found_index.reset();
            found_size = 0;
        } else {
            if (!found_index)
                found_index = piece_index;
            ++found_size;
        }
    }
    // 6-7.
    if (found_size > longest_size)
        return found_index;
    return longest_index;
}

} // namespace

// The host parser.
std::expected<Host, ParseError> parse_host(std::u32string_view input, bool is_opaque) {
    // 1. "[" starts an IPv6 address, which must end with "]".
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return std::unexpected(ParseError::Ipv6Invalid);
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    // 2.
    if (is_opaque)
        return parse_opaque_host(input);
    // 3-5. Percent-decode, then UTF-8 decode without BOM. Input without "%" decodes to itself.
    std::string domain = base::utf8::encode(input);
    if (domain.find('%') != std::string::npos)
        domain = base::utf8::encode(base::utf8::decode_without_bom(percent_decode(domain)));
    // 6-7. The domain parser.
    auto ascii_domain = domain_to_ascii(domain);
    if (!ascii_domain)
        return std::unexpected(ascii_domain.error());
    // 8. A domain ending in a number is an IPv4 address or nothing.
    if (ends_in_a_number(*ascii_domain))
        return parse_ipv4(*ascii_domain);
    // 9.
    return std::move(*ascii_domain);
}

// The ends in a number checker.
bool ends_in_a_number(std::string_view input) {
    // 2-4. The last part, after one trailing empty part.
    const std::string_view last = last_part_ignoring_trailing_dot(input);
    // 5. Only ASCII digits.
    if (!last.empty() && std::ranges::all_of(last, [](char c) {
            return is_ascii_digit(static_cast<unsigned char>(c));
        }))
        return true;
    // 6. "0x" and hex digits.
    return parse_ipv4_number(last).has_value();
}

// The IPv4 parser.
std::expected<Ipv4Address, ParseError> parse_ipv4(std::string_view input) {
    const auto failure = std::unexpected(ParseError::Ipv4Invalid);
    // 1-2. Split on dots; one trailing empty part is dropped.
    if (input.ends_with('.'))
        input.remove_suffix(1);
    // 3-7. At most four parts, each a number.
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dot = input.find('.', start);
        if (count == numbers.size())
            return failure;
        const std::size_t end = dot == std::string_view::npos ? input.size() : dot;
        auto result = parse_ipv4_number(input.substr(start, end - start));
        if (!result)
            return failure;
        numbers[count++] = result->value;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // 8-9. All but the last fit in a byte.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255)
            return failure;
    }
    // 10. The last fills the remaining bytes.
    if (numbers[count - 1] >= std::uint64_t{1} << (8 * (5 - count)))
        return failure;
    // 11-15. Combine.
    std::uint64_t ipv4 = numbers[count - 1];
    for (std::size_t counter = 0; counter + 1 < count; ++counter)
        ipv4 += numbers[counter] << (8 * (3 - counter));
    // 16.
    return static_cast<Ipv4Address>(ipv4);
}

// The IPv6 parser.
std::expected<Ipv6Address, ParseError> parse_ipv6(std::u32string_view input) {
    const auto failure = std::unexpected(ParseError::Ipv6Invalid);
    // 1-4.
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
    // 6. The pieces.
    while (c() != eof_code_point) {
        // 6.1.
        if (piece_index == 8)
            return failure;
        // 6.2. A second compression is failure.
        if (c() == ':') {
            if (compress)
                return failure;
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        // 6.3-6.4. Up to four hex digits.
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && is_ascii_hex_digit(c())) {
            value = value * 0x10 + hex_value(c());
            ++pointer;
            ++length;
        }
        // 6.5. An IPv4 address in the last two pieces.
        if (c() == '.') {
            // 6.5.1-6.5.3.
            if (length == 0)
                return failure;
            pointer -= length;
            if (piece_index > 6)
                return failure;
            // 6.5.4-6.5.5.
            int numbers_seen = 0;
            while (c() != eof_code_point) {
                // 6.5.5.1-6.5.5.2. Numbers after the first follow a ".".
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (c() == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return failure;
                }
                // 6.5.5.3.
                if (!is_ascii_digit(c()))
                    return failure;
                // 6.5.5.4. Decimal, without leading zeros, at most 255.
                while (is_ascii_digit(c())) {
                    const unsigned number = c() - '0';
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
                // 6.5.5.5-6.5.5.7.
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            // 6.5.6-6.5.7.
            if (numbers_seen != 4)
                return failure;
            break;
        }
        // 6.6. A ":" must be followed by another piece.
        if (c() == ':') {
            ++pointer;
            if (c() == eof_code_point)
                return failure;
        }
        // 6.7.
        else if (c() != eof_code_point) {
            return failure;
        }
        // 6.9-6.10.
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // 7. The pieces after the compression move to the end.
    if (compress) {
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    }
    // 8. Without compression every piece must be given.
    else if (piece_index != 8) {
        return failure;
    }
    // 9.
    return address;
}

// The opaque-host parser.
std::expected<std::string, ParseError> parse_opaque_host(std::u32string_view input) {
    // 1. No forbidden host code points.
    if (std::ranges::any_of(input, is_forbidden_host_code_point))
        return std::unexpected(ParseError::OpaqueHostInvalid);
    // 4. C0 controls and non-ASCII are percent-encoded.
    return utf8_percent_encode(input, PercentEncodeSet::C0Control);
}

// The host serializer.
std::string serialize_host(const Host& host) {
    // 1. An IPv4 address.
    if (const auto* ipv4 = std::get_if<Ipv4Address>(&host))
        return serialize_ipv4(*ipv4);
    // 2. An IPv6 address, in brackets.
    if (const auto* ipv6 = std::get_if<Ipv6Address>(&host))
        return "[" + serialize_ipv6(*ipv6) + "]";
    // 3. A domain, an opaque host or the empty host.
    return std::get<std::string>(host);
}

// The IPv4 serializer.
std::string serialize_ipv4(Ipv4Address address) {
    // 1-4. Four bytes, the most significant first, joined with ".".
    std::string output;
    for (int shift = 24; shift >= 0; shift -= 8) {
        output += std::to_string((address >> shift) & 0xFF);
        if (shift != 0)
            output.push_back('.');
    }
    return output;
}

// The IPv6 serializer.
std::string serialize_ipv6(const Ipv6Address& address) {
    static constexpr char hex[] = "0123456789abcdef";
    // 1-3.
    std::string output;
    const std::optional<std::size_t> compress = compressed_piece_index(address);
    bool ignore0 = false;
    // 4.
    for (std::size_t piece_index = 0; piece_index < address.size(); ++piece_index) {
        // 4.1-4.2. Zeros after the compression are left out.
        if (ignore0 && address[piece_index] == 0)
            continue;
        ignore0 = false;
        // 4.3. The compressed run is "::".
        if (compress == piece_index) {
            output += piece_index == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        // 4.4. Shortest lowercase hex.
        unsigned value = address[piece_index];
        int shift = 12;
        while (shift > 0 && (value >> shift) == 0)
            shift -= 4;
        for (; shift >= 0; shift -= 4)
            output.push_back(hex[(value >> shift) & 0xF]);
        // 4.5.
        if (piece_index != 7)
            output.push_back(':');
    }
    // 5.
    return output;
}

} // namespace qovra::url
