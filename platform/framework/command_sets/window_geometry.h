// Window and monitor geometry in physical pixels, as pages see it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;
typedef struct _GdkMonitor GdkMonitor;

namespace qovra::framework::sets {

inline constexpr std::string_view unsupported_on_this_platform_text =
    "unsupported on this platform";

// {"width", "height"} and {"x", "y"}, logical values times the scale factor.
nlohmann::json physical_size(double width, double height, int scale);
nlohmann::json physical_position(double x, double y, int scale);

nlohmann::json inner_size(GtkWindow* window);
nlohmann::json outer_size(GtkWindow* window);
nlohmann::json inner_position(GtkWindow* window);
nlohmann::json outer_position(GtkWindow* window);

// {"name", "size", "position", "workArea": {"position", "size"}, "scaleFactor"}.
nlohmann::json monitor_json(GdkMonitor* monitor);

// "dark" when the settings prefer a dark variant or the theme's name says so, else "light".
std::string theme_from_settings(bool prefer_dark, std::string_view theme_name);

} // namespace qovra::framework::sets
