#include "signin_switch.h"

#include "unicode_text.h"

#include <cstdlib>
#include <string_view>

namespace qovra::signin {

bool shared_signin_enabled() {
    const char* raw = std::getenv("QOVRA_SHARED_SIGNIN");
    if (raw == nullptr)
        return true;
    const std::string_view value(raw);
    if (!shell::is_valid_utf8(value))
        return true;
    return shell::trim_white_space(value) != "0";
}

} // namespace qovra::signin
