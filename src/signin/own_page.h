// The own-page check that the gate, ready and sign-in commands apply to their calling window.
#pragma once

#include "framework/call.h"

namespace qovra::signin_shell {

// Whether the call comes from the program's own panel page: `window` is labelled `main` and
// currently shows an https address on the panel host, and the calling document's own origin is
// https on the panel host. A window or web view that cannot answer is not the own page.
bool is_own_panel_page(const framework::Call& call, framework::Window window);

} // namespace qovra::signin_shell
