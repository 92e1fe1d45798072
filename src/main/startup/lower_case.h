// Full lower-casing of UTF-8 text, as the locale rules compare language names.
#pragma once

#include <string>
#include <string_view>

namespace qovra::shell {

// Unicode full lower case without locale-specific rules; the text unchanged when ICU fails.
std::string to_lower_full(std::string_view text);

} // namespace qovra::shell
