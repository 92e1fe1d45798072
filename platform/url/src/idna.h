// The domain parser: UTS #46 ToASCII as the URL Standard configures it.
#pragma once

#include "url/url.h"

#include <expected>
#include <string>
#include <string_view>

namespace qovra::url {

// `domain` is valid UTF-8. Returns the lower-case ASCII domain or DomainToAscii /
// DomainInvalidCodePoint. Runs non-strict (beStrict false), the only mode the host parser uses.
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain);

} // namespace qovra::url
