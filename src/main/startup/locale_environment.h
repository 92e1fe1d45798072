// Reading locale variables: a value that is not UTF-8 text is treated as if it were unset.
#pragma once

#include <optional>
#include <string_view>

namespace qovra::shell {

std::optional<std::string_view> utf8_environment_value(const char* name);

} // namespace qovra::shell
