/*
 * Answers scheme questions from one constant table, which find_special() searches for the public
 * functions.
 */
#include "scheme.h"

#include <array>

namespace qovra::url {

namespace {

constexpr std::array<SpecialScheme, 6> special_scheme_table{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// Compares exactly, so the scheme must already be lower case: "HTTP" is not found.
const SpecialScheme* find_special(std::string_view scheme) {
    for (const auto& special : special_scheme_table) {
        if (special.name == scheme)
            return &special;
    }
    return nullptr;
}

} // namespace

std::span<const SpecialScheme> special_schemes() {
    return special_scheme_table;
}

bool is_special_scheme(std::string_view scheme) {
    return find_special(scheme) != nullptr;
}

// An empty result does not mean "not special", because "file" gives one too.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    const SpecialScheme* special = find_special(scheme);
    return special ? special->default_port : std::nullopt;
}

} // namespace qovra::url
