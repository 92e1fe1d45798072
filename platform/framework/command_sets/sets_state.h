// What the built-in command sets keep between calls, shared by all of them.
#pragma once

#include "framework/command_sets/resource_table.h"
#include "framework/core/events.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace qovra::framework::sets {

class MenuNode;

struct SetsState {
    ResourceTable resources;
    // Application-event listeners; this desktop sends no application event, so nothing reaches
    // them, but pages can add and remove them.
    EventRegistry app_listeners;

    std::once_flag bundle_once;
    std::optional<std::string> bundle_type;

    // GUI thread only. The menu shown as menu bar in each window, kept alive while shown.
    std::map<std::string, std::shared_ptr<MenuNode>, std::less<>> window_menus;
    // Windows whose closing already frees their page's resources.
    std::set<std::string, std::less<>> watched_windows;
};

} // namespace qovra::framework::sets
