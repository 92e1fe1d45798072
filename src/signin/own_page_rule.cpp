#include "signin/own_page_rule.h"

#include "qovra/build_config.h"
#include "url/url.h"

namespace qovra::signin_shell {

namespace {

bool is_https_on_panel_host(std::string_view address) {
    const auto panel = url::parse(build::panel_address);
    if (!panel)
        return false;
    const auto current = url::parse(address);
    if (!current)
        return false;
    if (current->scheme() != "https")
        return false;
    // Compared as the parser writes them, so an address without a host only equals another.
    return current->has_host() == panel->has_host() &&
           current->serialized_host() == panel->serialized_host();
}

} // namespace

bool is_own_panel_address(std::string_view label, std::string_view current_address) {
    return is_https_on_panel_host(current_address) && label == main_window_label;
}

bool is_own_panel_caller(std::string_view label, std::string_view current_address,
                         std::string_view caller_origin) {
    return is_own_panel_address(label, current_address) && is_https_on_panel_host(caller_origin);
}

} // namespace qovra::signin_shell
