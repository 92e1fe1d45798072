// The script that every window runs in its main frame before any page script: the globals the
// page reads, then the injected bridge and guard text.
#pragma once

#include <string>
#include <string_view>

namespace qovra::shell {

// "window.__QV_PANEL_URL=" S ";" LF "window.__QV_BOOT_LANG=" L ";" LF, then `injected`.
// `start_address` is the settled start address as given, never the hand-off address.
std::string main_window_script(std::string_view start_address, std::string_view boot_lang,
                               std::string_view injected);

// "window.__QV_PANEL_URL=" P ";" LF, then `injected`; P is `panel_address_written_back`, the
// panel address as the URL parser serialises it.
std::string further_window_script(std::string_view panel_address_written_back,
                                  std::string_view injected);

} // namespace qovra::shell
