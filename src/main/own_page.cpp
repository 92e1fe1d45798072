#include "own_page.h"

#include "own_page_rule.h"

namespace qovra::shell {

bool is_own_panel_page(framework::Window window) {
    const auto address = window.current_url();
    if (!address)
        return false;
    return is_own_panel_address(window.label(), *address);
}

} // namespace qovra::shell
