// The five page commands of the shared sign-in, as the shell's dispatcher hands them over.
#pragma once

#include "framework/call.h"
#include "framework/core/async_runtime.h"
#include "framework/core/task.h"
#include "framework/window.h"
#include "signin/signin_workers.h"

#include <string_view>

namespace qovra::signin_shell {

// The rejection for a caller that is not the application's own panel page.
inline constexpr std::string_view not_own_page = "no";
// The rejection when a worker ended without a result.
inline constexpr std::string_view worker_failed = "worker";

// Signs out everywhere on the blocking pool; false at once with the switch off.
framework::Task<WorkerResult> forget_shared(framework::AsyncRuntime& runtime);

// `qovra_signin_state`, answered at once: {"signed_in":…} or "no".
void qovra_signin_state(framework::Call& call);

// The task commands; each answers the call when its worker is done.
framework::Task<void> qovra_signin_mint(framework::Call call);
framework::Task<void> qovra_signin_share(framework::Call call);
framework::Task<void> qovra_signin_forget(framework::Call call);
framework::Task<void> qovra_signin_forget_here(framework::Call call);

// Starts the task of one command on the application's runtime and drops its handle.
void dispatch_signin_forget_here(framework::Call&& call);
void dispatch_signin_forget(framework::Call&& call);
void dispatch_signin_share(framework::Call&& call);
void dispatch_signin_mint(framework::Call&& call);

// Handles the five sign-in command names (exact, case-sensitive) and returns true; any other
// name is left unanswered and gives false.
bool dispatch_signin_command(framework::Call&& call);

} // namespace qovra::signin_shell
