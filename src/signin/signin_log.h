// The sign-in's diagnostics: one line each on standard error, behind one prefix.
#pragma once

#include <string_view>

namespace qovra::signin_shell {

inline constexpr std::string_view log_prefix = "[qovra-signin] ";

// Writes the prefix, `message` and a line feed in one write, so that lines from several threads
// or programs sharing the stream never interleave.
void log_signin(std::string_view message);

} // namespace qovra::signin_shell
