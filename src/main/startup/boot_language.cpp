#include "main/startup/boot_language.h"

#include "main/startup/locale_environment.h"
#include "main/startup/lower_case.h"

namespace qovra::shell {

std::string boot_language() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto value = utf8_environment_value(name);
        if (!value) {
            continue;
        }
        // No trimming: " en_US" yields " en", three bytes, and is passed over.
        const std::string_view part = value->substr(0, value->find_first_of("_.-@"));
        std::string lowered = to_lower_full(part);
        if (lowered.size() == 2) {
            return lowered;
        }
    }
    return {};
}

} // namespace qovra::shell
