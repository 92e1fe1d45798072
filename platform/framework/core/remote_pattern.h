// Turns a remote grant's source text into a compiled URL pattern.
#pragma once

#include "framework/core/access.h"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace qovra::framework {

// Parses `source` as a URL Pattern constructor string, then widens it: a pathname that is
// absent, empty or "/" becomes `*`; an absent or empty search or hash becomes `*`; with a host
// and no port the port is the empty string (the scheme's default port only).
std::expected<std::shared_ptr<const UrlMatcher>, std::string>
compile_remote_pattern(std::string_view source);

} // namespace qovra::framework
