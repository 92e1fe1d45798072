// The program-wide end for what start-up cannot go on without.
#pragma once

#include <string_view>

namespace qovra::shell {

// Writes `message`, ": " and `error` as one line to standard error and aborts the process at
// once: no exit code of its own, no clean-up.
[[noreturn]] void fatal_error(std::string_view message, std::string_view error);

} // namespace qovra::shell
