#include "own_page_rule.h"

#include "qovra/build_config.h"
#include "url/url.h"

namespace qovra::shell {

bool is_own_panel_address(std::string_view label, std::string_view current_address) {
    const auto panel = url::parse(build::panel_address);
    if (!panel)
        return false;
    const auto current = url::parse(current_address);
    if (!current)
        return false;
    if (current->scheme() != "https")
        return false;
    // Compared as the parser writes them, so an address without a host only equals another.
    if (current->has_host() != panel->has_host() ||
        current->serialized_host() != panel->serialized_host())
        return false;
    return label == main_window_label;
}

} // namespace qovra::shell
