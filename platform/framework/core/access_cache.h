// The access rule's answers, remembered per caller origin, window label and command key. The
// table never changes after start-up and a remote caller is its origin, so an answer once found
// holds for every later call of the same three; only the first call of each pays for parsing
// the origin and matching the URL patterns.
#pragma once

#include "framework/core/access.h"

#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qovra::framework {

class AccessDecisionCache {
public:
    // `origin` as the calling document reported it; `local_scheme` names the program's own
    // origin. A caller that is no origin ("null", opaque) is refused with the ACL text.
    struct Decision {
        std::optional<Caller> caller;
        std::expected<Admitted, std::string> admitted;
    };
    // Shared, so a call carries the remembered grants without copying them.
    std::shared_ptr<const Decision> decide(const AccessTable& table, std::string_view key,
                                           std::string_view window_label, std::string_view origin,
                                           std::string_view local_scheme);

    // Many distinct origins (a page making subdomains up) cannot grow it without bound.
    static constexpr std::size_t max_entries = 1024;

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const Decision>> decisions_;
};

// The caller that a document origin names, or nothing for an opaque or unparsable one.
std::optional<Caller> caller_from_origin(std::string_view origin, std::string_view local_scheme);

} // namespace qovra::framework
