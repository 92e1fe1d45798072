// Sending events to the pages' listeners, and the built-in event command set.
#pragma once

#include "framework/application.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qovra::framework {

struct AppShared;

// Sends `payload_json` (a JSON text, sent as written) to the listeners of `event`, in every
// window or only in the window labelled `only_label`.
std::expected<void, std::string> deliver_event(AppShared& app, std::string_view event,
                                               std::string_view payload_json,
                                               std::optional<std::string_view> only_label);

// `plugin:event|listen`, `unlisten`, `emit`, `emit_to`.
CommandSet event_command_set();

} // namespace qovra::framework
