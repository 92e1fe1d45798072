// URLPatternInit: the components of a pattern, or of a URL to match, given one by one, each
// optional.
#pragma once

#include "url/pattern/error.h"

#include <expected>
#include <optional>
#include <string>

namespace qovra::urlpattern {

struct Init {
    std::optional<std::string> protocol{};
    std::optional<std::string> username{};
    std::optional<std::string> password{};
    std::optional<std::string> hostname{};
    std::optional<std::string> port{};
    std::optional<std::string> pathname{};
    std::optional<std::string> search{};
    std::optional<std::string> hash{};
    std::optional<std::string> base_url{};

    bool operator==(const Init&) const = default;
};

// What the components of an init are: pattern text, to build a pattern from, or URL text, to
// match, which is canonicalized as the URL parser would.
enum class InitType { Pattern, Url };

// "process a URLPatternInit": fills the components that `init` leaves out from its base URL
// (escaped as pattern text for a pattern) and strips the ":", "?" and "#" decorations. What
// neither gives keeps its value in `defaults`. A URL init fails where its components do not
// canonicalize.
std::expected<Init, PatternError> process_init(const Init& init, InitType type,
                                               const Init& defaults = {});

} // namespace qovra::urlpattern
