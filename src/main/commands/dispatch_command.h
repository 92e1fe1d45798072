// The one handler of the program's own page commands, behind the framework's access check.
#pragma once

#include "framework/call.h"

#include <string_view>

namespace qovra::shell {

inline constexpr std::string_view gate_not_own_page = "gate: not the application's own page";
inline constexpr std::string_view ready_not_own_page = "ready: not the application's own page";

// Answers the call, or starts the task that will, and returns true; for a name the shell does
// not handle returns false having answered nothing, and the framework answers.
bool dispatch_command(framework::Call&& call);

// The framework's one-shot entry: moves the call in and forwards it unchanged.
bool dispatch_command_once(framework::Call&& call);

} // namespace qovra::shell
