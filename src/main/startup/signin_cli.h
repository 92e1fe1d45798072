// The hand-over to the command-line sign-in modes, the first thing start-up does.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qovra::shell {

enum class SigninSwitch { state, signout };

inline constexpr std::string_view signin_state_switch = "--qovra-signin-state";
inline constexpr std::string_view signout_switch = "--qovra-signout";

// The mode the command line asks for: each element, the program name included, compared whole
// and exactly; the state switch wins when both are there.
std::optional<SigninSwitch> find_signin_switch(std::span<const std::string> arguments);

// Runs the mode a switch asks for, writes its one line and gives the process's exit code; nothing
// when no switch is there and start-up is to go on. The state mode always exits 0 ("signed in"
// or "signed out" on standard output); the sign-out mode exits 0 with its line on standard
// output, or 2 with "sign-out failed (<code>)" on standard error.
std::optional<int> run_signin_cli(std::span<const std::string> arguments);

} // namespace qovra::shell
