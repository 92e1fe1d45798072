#include "main/startup/web_prefix.h"

namespace qovra::shell {

bool passes_web_prefix(std::string_view address) noexcept {
    constexpr std::string_view prefix = "http";
    if (address.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // ASCII folding only: a non-ASCII byte never equals one of these letters.
        const char c = address[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i])
            return false;
    }
    return true;
}

} // namespace qovra::shell
