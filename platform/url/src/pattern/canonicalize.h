// The encoding callbacks: each validates and canonicalises a piece of one URL component the
// way the URL parser would, so that patterns compare with parsed URLs.
#pragma once

#include "url/pattern/error.h"

#include <expected>
#include <string>
#include <string_view>

namespace qovra::urlpattern {

std::expected<std::string, PatternError> canonicalize_protocol(std::string_view value);
std::expected<std::string, PatternError> canonicalize_username(std::string_view value);
std::expected<std::string, PatternError> canonicalize_password(std::string_view value);
std::expected<std::string, PatternError> canonicalize_hostname(std::string_view value);
std::expected<std::string, PatternError> canonicalize_ipv6_hostname(std::string_view value);
std::expected<std::string, PatternError> canonicalize_port(std::string_view value);
// With the protocol the port belongs to, whose default port then canonicalizes to "".
std::expected<std::string, PatternError> canonicalize_port(std::string_view value,
                                                           std::string_view protocol);
std::expected<std::string, PatternError> canonicalize_pathname(std::string_view value);
std::expected<std::string, PatternError> canonicalize_opaque_pathname(std::string_view value);
std::expected<std::string, PatternError> canonicalize_search(std::string_view value);
std::expected<std::string, PatternError> canonicalize_hash(std::string_view value);

} // namespace qovra::urlpattern
