// The framework's built-in command sets, registered in one call at start-up.
#pragma once

#include "framework/application.h"

#include <string_view>

namespace qovra::framework {

// The framework's own version, answered by `plugin:app|framework_version`.
inline constexpr std::string_view framework_version = "1.0.0";

// The event the menu set sends a page when one of its menu items is activated; the payload is
// {"id": <the item's id>}.
inline constexpr std::string_view menu_event_name = "qovra://menu-event";

// path, window, webview, app, resources, image and menu (the event set is the framework's own;
// there is no tray set).
void register_builtin_command_sets(ApplicationBuilder& builder);

} // namespace qovra::framework
