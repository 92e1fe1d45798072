// Showing menus with GTK: menu bars in windows, popups, and keeping shown widgets in step with
// the pages' changes. GUI thread only.
#pragma once

#include "framework/app_shared.h"
#include "framework/command_sets/menu.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace qovra::framework::sets {

struct MenuTarget {
    std::weak_ptr<AppShared> app;
    std::string owner;  // the page that made the menu; activations are sent to it
    std::string window; // where the menu is shown; the predefined items act on it
};

struct Point {
    double x = 0;
    double y = 0;
};

std::expected<void, std::string> show_window_menu(const std::shared_ptr<MenuNode>& menu,
                                                  WindowState& window, const MenuTarget& target);
// At `at` (logical pixels in the window's content area), or at the pointer.
std::expected<void, std::string> popup_menu(const std::shared_ptr<MenuNode>& menu,
                                            WindowState& window, std::optional<Point> at,
                                            const MenuTarget& target);

// After a change of the node, bring every widget showing it up to date.
void refresh_children(MenuNode& menu);
void refresh_item(MenuNode& item);

} // namespace qovra::framework::sets
