// The page commands that change the calling window or open further windows. Both run as tasks on
// the async runtime; their window operations are carried out on the GUI thread by the framework.
#pragma once

#include "framework/call.h"

#include <string_view>

namespace qovra::shell {

inline constexpr std::string_view window_ctl_unknown_op = "qovra_window_ctl: unknown op";

// Start the command's task with the whole call and return at once; the task reads the
// arguments and answers the page.
void dispatch_window_ctl(framework::Call&& call);
void dispatch_open_window(framework::Call&& call);

} // namespace qovra::shell
