// Standard base64 (RFC 4648, with padding), as Python's base64 module writes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qovra::test {

std::optional<std::string> base64_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);

} // namespace qovra::test
