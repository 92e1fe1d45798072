#include "signin/signin_switch.h"

#include "base/utf8.h"

#include <cstdlib>
#include <string_view>

namespace qovra::signin_shell {

bool shared_signin_enabled() {
    const char* raw = std::getenv("QOVRA_SHARED_SIGNIN");
    if (raw == nullptr)
        return true;
    const std::string_view value(raw);
    if (!base::utf8::is_valid(value))
        return true;
    return base::utf8::trim_white_space(value) != "0";
}

} // namespace qovra::signin_shell
