// Window sizes asked for by pages, in logical pixels, kept within what a monitor can show.
#pragma once

#include <optional>

namespace qovra::shell {

struct LogicalSize {
    double width = 0;
    double height = 0;

    bool operator==(const LogicalSize&) const = default;
};

// The window-control "size" op: 1280 x 800 when not given, at least 320 x 240, at most
// 7680 x 4320. Fractions are kept.
LogicalSize window_ctl_size(std::optional<double> width, std::optional<double> height);

// A new further window: 1280 x 800 when not given, at least 480 x 360, at most 7680 x 4320.
LogicalSize further_window_size(std::optional<double> width, std::optional<double> height);

} // namespace qovra::shell
