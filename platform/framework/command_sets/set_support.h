// Small pieces every built-in command set uses: finding the window a call is about, and freeing a
// page's resources when its window goes.
#pragma once

#include "framework/call.h"
#include "framework/call_support.h"
#include "framework/command_sets/sets_state.h"

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace qovra::framework::sets {

using framework::answer;

// The window named by the optional `label` argument, else the calling window.
std::expected<Window, std::string> target_window(const Call& call);

// The key under which the calling page's resources live.
inline const std::string& resource_owner(const Call& call) {
    return call.window().label();
}

// Frees the window's resources and its menu bar when the window is destroyed. GUI thread.
void watch_window(const std::shared_ptr<SetsState>& state, const Window& window);

inline constexpr std::string_view window_not_found_text = "window not found";

} // namespace qovra::framework::sets

namespace qovra::framework::sets {

// A JSON array of integers 0..255 under `key`, with the readers' texts for anything else.
std::expected<std::vector<std::uint8_t>, std::string> byte_list(const Call& call,
                                                                std::string_view key);

} // namespace qovra::framework::sets
