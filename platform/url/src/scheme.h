// The special schemes and their default ports.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qovra::url {

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> default_port; // none for "file"
};

// In the standard's order: ftp, file, http, https, ws, wss.
std::span<const SpecialScheme> special_schemes();

bool is_special_scheme(std::string_view scheme);
// The special scheme's default port; none for file and for every other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

} // namespace qovra::url
