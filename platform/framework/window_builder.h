// Building a window and its web view on the GUI thread.
#pragma once

#include "framework/window.h"

#include <expected>
#include <memory>
#include <string>

namespace qovra::framework {

struct AppShared;

// GUI thread only. Registers the window under its label.
std::expected<Window, std::string> build_window_now(const std::shared_ptr<AppShared>& app,
                                                    WindowConfig config);

} // namespace qovra::framework
