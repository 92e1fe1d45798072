// The own-page check that the gate, ready and sign-in commands apply to their calling window.
#pragma once

#include "framework/window.h"

namespace qovra::shell {

// Whether `window` is labelled `main` and currently shows an https address on the panel host.
// A window or web view that cannot answer is not the own page.
bool is_own_panel_page(framework::Window window);

} // namespace qovra::shell
