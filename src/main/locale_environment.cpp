#include "locale_environment.h"

#include "unicode_text.h"

#include <cstdlib>

namespace qovra::shell {

std::optional<std::string_view> utf8_environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string_view text(value);
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace qovra::shell
