// The pure rules behind the two commands that open more of the platform next to the main window:
// a further window of this process, or a new instance of the program, both only for https
// addresses on the panel host.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qovra::shell {

enum class FurtherWindowCommand { open_window, open_app_window };

inline constexpr std::string_view default_further_window_label = "qovra-game";
inline constexpr std::size_t further_window_label_max = 48;

// The address check both commands share. On success, `url` as the URL parser writes it back;
// otherwise the command's own text for a panel address that does not parse, a `url` that does
// not parse, or a `url` that is not https on the panel host.
std::expected<std::string, std::string> check_further_window_address(std::string_view url,
                                                                     FurtherWindowCommand command);

// Keeps ASCII letters, digits, "_" and "-", at most 48 of them; "qovra-game" when nothing is
// kept or no label was given. The access table grants by label, so nothing else may pass.
std::string further_window_label(std::optional<std::string_view> label);

// The given title, or the platform's name in Persian script.
std::string default_window_title(std::optional<std::string_view> title);

// The running program's own executable, read from /proc/self/exe.
std::expected<std::string, std::string> own_executable_path();

using ExecutableFinder = std::function<std::expected<std::string, std::string>()>;

// `qovra_open_app_window`: after the address check, starts the program (as `find_executable`
// names it) with the normalised address as its one argument, its streams inherited. The child
// is not waited for; it is reaped in the background when it ends.
std::expected<void, std::string>
open_app_instance(std::string_view url,
                  const ExecutableFinder& find_executable = own_executable_path);

} // namespace qovra::shell
