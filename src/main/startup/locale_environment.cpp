#include "main/startup/locale_environment.h"

#include "base/utf8.h"

#include <cstdlib>

namespace qovra::shell {

std::optional<std::string_view> utf8_environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string_view text(value);
    if (!base::utf8::is_valid(text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace qovra::shell
