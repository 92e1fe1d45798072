// The built-in command sets, one factory each; they share one SetsState.
#pragma once

#include "framework/application.h"
#include "framework/command_sets/sets_state.h"

#include <memory>

namespace qovra::framework::sets {

CommandSet path_command_set(std::shared_ptr<SetsState> state);
CommandSet window_command_set(std::shared_ptr<SetsState> state);
CommandSet webview_command_set(std::shared_ptr<SetsState> state);
CommandSet app_command_set(std::shared_ptr<SetsState> state);
CommandSet resources_command_set(std::shared_ptr<SetsState> state);
CommandSet image_command_set(std::shared_ptr<SetsState> state);
CommandSet menu_command_set(std::shared_ptr<SetsState> state);

} // namespace qovra::framework::sets
