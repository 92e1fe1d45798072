// Bounds on what one page call may carry. Both processes check them: the web process before it
// copies a body across, the UI process again before it reads one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qovra::framework {

// Well above the updater's chunks (a few MiB of base64), far below what would hold the GUI
// thread or the UI process's memory for long.
inline constexpr std::size_t max_call_body_bytes = std::size_t{64} << 20;

// Containers open at once in a JSON body, the body object itself counted. Commands walk page
// data recursively, so depth is what bounds their stack, not size.
inline constexpr std::size_t max_call_body_depth = 128;

inline constexpr const char* too_large_reason = "too large";
inline constexpr const char* too_deep_reason = "nested too deep";

// What the web process answers instead of sending a call of `command` whose body holds
// `body_bytes`, or nothing when the call may go. A name holding a NUL would be cut there on its
// way out and run another command than the one the page named; no grant names it.
inline std::optional<std::string> refusal_before_sending(std::string_view command,
                                                         std::size_t body_bytes) {
    if (command.find('\0') != std::string_view::npos)
        return "Command " + std::string(command) + " not allowed by ACL";
    if (body_bytes > max_call_body_bytes)
        return "invalid args for command " + std::string(command) + ": " + too_large_reason;
    return std::nullopt;
}

} // namespace qovra::framework
