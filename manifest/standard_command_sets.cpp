/*
 * Names the commands of nine built-in sets and splits each set into those its default permission
 * admits and those that need a permission of their own. Every array holds string views over
 * literals, and the table at the end joins the arrays to set names through spans, so nothing is
 * copied or allocated. Within each array the names stand in byte-wise ascending order, which
 * nothing here checks. Moving a name between a set's two arrays changes what a page may do by
 * default.
 */
#include "manifest/standard_command_sets.h"

#include <array>

namespace qovra::manifest {
namespace {

using namespace std::string_view_literals;

// The `sv` suffix on the entries matters: the element type is deduced from them, and an array of
// plain `const char*` would not convert to the span of string views that the table needs.
constexpr std::array path_defaults{
    "basename"sv, "dirname"sv,   "extname"sv, "is_absolute"sv,
    "join"sv,     "normalize"sv, "resolve"sv, "resolve_directory"sv,
};

constexpr std::array event_defaults{"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};

// Only queries: a page changes its window through the program's own window command.
constexpr std::array window_defaults{
    "activity_name"sv,
    "available_monitors"sv,
    "current_monitor"sv,
    "cursor_position"sv,
    "get_all_windows"sv,
    "inner_position"sv,
    "inner_size"sv,
    "internal_toggle_maximize"sv,
    "is_always_on_top"sv,
    "is_closable"sv,
    "is_decorated"sv,
    "is_enabled"sv,
    "is_focused"sv,
    "is_fullscreen"sv,
    "is_maximizable"sv,
    "is_maximized"sv,
    "is_minimizable"sv,
    "is_minimized"sv,
    "is_resizable"sv,
    "is_visible"sv,
    "monitor_from_point"sv,
    "outer_position"sv,
    "outer_size"sv,
    "primary_monitor"sv,
    "scale_factor"sv,
    "scene_identifier"sv,
    "theme"sv,
    "title"sv,
};

// Everything that changes, creates, moves or closes a window.
constexpr std::array window_others{
    "center"sv,
    "close"sv,
    "create"sv,
    "destroy"sv,
    "hide"sv,
    "maximize"sv,
    "minimize"sv,
    "request_user_attention"sv,
    "set_always_on_bottom"sv,
    "set_always_on_top"sv,
    "set_background_color"sv,
    "set_badge_count"sv,
    "set_badge_label"sv,
    "set_closable"sv,
    "set_content_protected"sv,
    "set_cursor_grab"sv,
    "set_cursor_icon"sv,
    "set_cursor_position"sv,
    "set_cursor_visible"sv,
    "set_decorations"sv,
    "set_effects"sv,
    "set_enabled"sv,
    "set_focus"sv,
    "set_focusable"sv,
    "set_fullscreen"sv,
    "set_icon"sv,
    "set_ignore_cursor_events"sv,
    "set_max_size"sv,
    "set_maximizable"sv,
    "set_min_size"sv,
    "set_minimizable"sv,
    "set_overlay_icon"sv,
    "set_position"sv,
    "set_progress_bar"sv,
    "set_resizable"sv,
    "set_shadow"sv,
    "set_simple_fullscreen"sv,
    "set_size"sv,
    "set_size_constraints"sv,
    "set_skip_taskbar"sv,
    "set_theme"sv,
    "set_title"sv,
    "set_title_bar_style"sv,
    "set_visible_on_all_workspaces"sv,
    "show"sv,
    "start_dragging"sv,
    "start_resize_dragging"sv,
    "toggle_maximize"sv,
    "unmaximize"sv,
    "unminimize"sv,
};

constexpr std::array webview_defaults{
    "get_all_webviews"sv,
    "internal_toggle_devtools"sv,
    "webview_position"sv,
    "webview_size"sv,
};

// Everything that creates, changes, shows, hides, closes or clears a web view.
constexpr std::array webview_others{
    "clear_all_browsing_data"sv, "create_webview"sv,
    "create_webview_window"sv,   "reparent"sv,
    "set_webview_auto_resize"sv, "set_webview_background_color"sv,
    "set_webview_focus"sv,       "set_webview_position"sv,
    "set_webview_size"sv,        "set_webview_zoom"sv,
    "webview_close"sv,           "webview_hide"sv,
    "webview_navigate"sv,        "webview_show"sv,
};

// `framework_version` is the query of the framework's own version.
constexpr std::array app_defaults{
    "bundle_type"sv,
    "framework_version"sv,
    "identifier"sv,
    "name"sv,
    "register_listener"sv,
    "remove_listener"sv,
    "supports_multiple_windows"sv,
    "version"sv,
};

// `default_window_icon` stands here too, so a page that holds nothing but the set's default
// permission is not admitted to it.
constexpr std::array app_others{
    "app_hide"sv,
    "app_show"sv,
    "default_window_icon"sv,
    "fetch_data_store_identifiers"sv,
    "remove_data_store"sv,
    "set_app_theme"sv,
    "set_dock_visibility"sv,
};

constexpr std::array image_defaults{"from_bytes"sv, "from_path"sv, "new"sv, "rgba"sv, "size"sv};

// `close` is also in `window_others`, where no default admits it. A name means something only
// together with its set: `plugin:resources|close` and `plugin:window|close` are two different
// keys.
constexpr std::array resources_defaults{"close"sv};

// The whole set is admitted by default, including the commands that change a menu. `set_enabled`
// and `set_icon` are therefore default commands here, while the window commands of the same names
// are not.
constexpr std::array menu_defaults{
    "append"sv,
    "create_default"sv,
    "get"sv,
    "insert"sv,
    "is_checked"sv,
    "is_enabled"sv,
    "items"sv,
    "new"sv,
    "popup"sv,
    "prepend"sv,
    "remove"sv,
    "remove_at"sv,
    "set_accelerator"sv,
    "set_as_app_menu"sv,
    "set_as_help_menu_for_nsapp"sv,
    "set_as_window_menu"sv,
    "set_as_windows_menu_for_nsapp"sv,
    "set_checked"sv,
    "set_enabled"sv,
    "set_icon"sv,
    "set_text"sv,
    "text"sv,
};

constexpr std::array tray_defaults{
    "get_by_id"sv,
    "new"sv,
    "remove_by_id"sv,
    "set_icon"sv,
    "set_icon_as_template"sv,
    "set_icon_with_as_template"sv,
    "set_menu"sv,
    "set_show_menu_on_left_click"sv,
    "set_temp_dir_path"sv,
    "set_title"sv,
    "set_tooltip"sv,
    "set_visible"sv,
};

// An empty span, so a loop over the other commands of such a set runs zero times.
constexpr std::span<const std::string_view> none;

// The fields are filled by position: name, default commands, other commands. Both spans have the
// same type, so swapping them would compile and would admit the wrong commands. The size must be
// changed together with the rows: a row too many does not compile, while a row too few leaves an
// entry with an empty name and two empty spans.
const std::array<StandardCommandSet, 9> sets{{
    {"path", path_defaults, none},
    {"event", event_defaults, none},
    {"window", window_defaults, window_others},
    {"webview", webview_defaults, webview_others},
    {"app", app_defaults, app_others},
    {"image", image_defaults, none},
    {"resources", resources_defaults, none},
    {"menu", menu_defaults, none},
    {"tray", tray_defaults, none},
}};

} // namespace

std::span<const StandardCommandSet> standard_command_sets() {
    // The span points at arrays that live as long as the program, so a caller may keep it and the
    // names in it.
    return sets;
}

} // namespace qovra::manifest
