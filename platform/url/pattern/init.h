// URLPatternInit: the components of a pattern given one by one, each optional.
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

// "process a URLPatternInit" for the type "pattern": fills components that the init leaves out
// from its base URL (escaped as pattern text) and strips the ":", "?" and "#" decorations.
std::expected<Init, PatternError> process_pattern_init(const Init& init);

} // namespace qovra::urlpattern
