#include "signin/own_page.h"

#include "signin/own_page_rule.h"

namespace qovra::signin_shell {

bool is_own_panel_page(const framework::Call& call, framework::Window window) {
    const auto address = window.current_url();
    return address && is_own_panel_caller(window.label(), *address, call.caller().remote_origin());
}

} // namespace qovra::signin_shell
