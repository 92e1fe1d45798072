// Host parsing and serializing: domains, IPv4 and IPv6 addresses, opaque and empty hosts.
#pragma once

#include "url/url.h"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qovra::url {

using Ipv4Address = std::uint32_t;
using Ipv6Address = std::array<std::uint16_t, 8>;

// The host parser. Returns the host already serialized: a domain, an opaque host, the empty
// host (""), "a.b.c.d" for IPv4 or "[…]" for IPv6.
std::expected<std::string, ParseError> parse_host(std::u32string_view input, bool is_opaque);

bool ends_in_a_number(std::string_view ascii_domain);
std::expected<Ipv4Address, ParseError> parse_ipv4(std::string_view ascii_domain);
std::expected<Ipv6Address, ParseError> parse_ipv6(std::u32string_view input);

std::string serialize_ipv4(Ipv4Address address);
std::string serialize_ipv6(const Ipv6Address& address); // without the brackets

} // namespace qovra::url
