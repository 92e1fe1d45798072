// Host parsing and serializing: domains, IPv4 and IPv6 addresses, opaque and empty hosts.
#pragma once

#include "url/url.h"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace qovra::url {

using Ipv4Address = std::uint32_t;
using Ipv6Address = std::array<std::uint16_t, 8>;

// A host: a domain, an opaque host or the empty host (each serializes as its own text), or an IP
// address.
using Host = std::variant<std::string, Ipv4Address, Ipv6Address>;

// The host parser.
std::expected<Host, ParseError> parse_host(std::u32string_view input, bool is_opaque);

// The opaque-host parser.
std::expected<std::string, ParseError> parse_opaque_host(std::u32string_view input);

// The ends in a number checker, on an ASCII domain.
bool ends_in_a_number(std::string_view input);

// The IPv4 parser, on an ASCII domain that ends in a number.
std::expected<Ipv4Address, ParseError> parse_ipv4(std::string_view input);

// The IPv6 parser, on the text between the brackets.
std::expected<Ipv6Address, ParseError> parse_ipv6(std::u32string_view input);

// The host serializer, and the IPv4 and IPv6 serializers it uses (the latter without brackets).
std::string serialize_host(const Host& host);
std::string serialize_ipv4(Ipv4Address address);
std::string serialize_ipv6(const Ipv6Address& address);

} // namespace qovra::url
