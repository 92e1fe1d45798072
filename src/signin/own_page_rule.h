// Whether a window is the program's own panel page, decided from its label and its address.
#pragma once

#include <string_view>

namespace qovra::signin_shell {

inline constexpr std::string_view main_window_label = "main";

// True only for the window labelled `main` showing an https address on the panel host. Port,
// path, query and fragment do not matter; the command-line start address is never consulted,
// only the built-in panel address.
bool is_own_panel_address(std::string_view label, std::string_view current_address);

// The own-page check for a call: the window passes `is_own_panel_address`, and the calling
// document's own origin is https on the panel host too, so a frame of another origin inside the
// panel (a platform subdomain among them) never passes as the panel. An empty origin stands
// for a caller that is not a remote page.
bool is_own_panel_caller(std::string_view label, std::string_view current_address,
                         std::string_view caller_origin);

} // namespace qovra::signin_shell
