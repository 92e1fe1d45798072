#include "main/commands/window_size.h"

#include <algorithm>

namespace qovra::shell {
namespace {

constexpr double default_width = 1280;
constexpr double default_height = 800;
constexpr double largest_width = 7680;
constexpr double largest_height = 4320;

} // namespace

LogicalSize window_ctl_size(std::optional<double> width, std::optional<double> height) {
    const double w = std::max(width.value_or(default_width), 320.0);
    const double h = std::max(height.value_or(default_height), 240.0);
    return {std::min(w, largest_width), std::min(h, largest_height)};
}

LogicalSize further_window_size(std::optional<double> width, std::optional<double> height) {
    return {std::min(largest_width, std::max(480.0, width.value_or(default_width))),
            std::min(largest_height, std::max(360.0, height.value_or(default_height)))};
}

} // namespace qovra::shell
