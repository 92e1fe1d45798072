// The environment switch that turns the shared sign-in off for one run.
#pragma once

namespace qovra::signin_shell {

// Read afresh on every call: off only when QOVRA_SHARED_SIGNIN, trimmed of Unicode white space,
// is exactly "0". Unset, non-UTF-8, empty, "false" or "off" all leave it on.
bool shared_signin_enabled();

} // namespace qovra::signin_shell
