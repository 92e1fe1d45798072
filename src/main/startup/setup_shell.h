// The setup hook: the main window, its script and its web-view hooks, before any window exists.
#pragma once

#include "framework/application.h"
#include "main/startup/start_address.h"

#include <expected>
#include <string>
#include <string_view>

namespace qovra::shell {

inline constexpr framework::LogicalSize main_window_size{1280, 800};
inline constexpr framework::LogicalSize main_window_min_size{480, 360};

// The main window's settings for start address `start_address`, first page `first_address`
// (the hand-off address or the start address) and boot language `boot_lang`.
framework::WindowConfig main_window_config(std::string_view title, std::string_view start_address,
                                           std::string_view first_address,
                                           std::string_view boot_lang);

// Runs once on the GUI thread: registers the updater's state, asks for the first address, builds
// the main window and attaches its hooks. The framework's error when the window cannot be built.
std::expected<void, std::string> setup_shell(framework::Application& app, StartContext context);

// `setup_shell` holding `context`, in the form the application builder takes.
framework::SetupHook make_setup_hook(StartContext context);

} // namespace qovra::shell
