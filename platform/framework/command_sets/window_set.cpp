// `plugin:window|…`: what a page may ask about windows (sizes and positions in physical
// pixels), and the one change it may make, toggling maximized.
#include "framework/app_shared.h"
#include "framework/command_sets/set_factories.h"
#include "framework/command_sets/set_support.h"
#include "framework/command_sets/window_geometry.h"

#include <gtk/gtk.h>

namespace qovra::framework::sets {
namespace {

using json = nlohmann::json;
using Result = std::expected<json, std::string>;

// Gives the GTK window a call is aimed at, or the text to reject the call with: the error from
// target_window(), or window_closed_text when the window is closed or has no widget. The helpers
// below use the pointer without testing it, so they must only be reached through a successful
// result from here.
std::expected<GtkWindow*, std::string> native_window(const Call& call) {
    auto window = target_window(call);
    if (!window)
        return std::unexpected(window.error());
    GtkWidget* widget = window->state()->window;
    if (window->is_closed() || widget == nullptr)
        return std::unexpected(std::string(window_closed_text));
    return GTK_WINDOW(widget);
}

// A widget has a GdkWindow only once it is realized. Before that the state is 0, so is_fullscreen,
// is_minimized and is_always_on_top answer false.
GdkWindowState gdk_state(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

// The point comes in physical pixels. The x argument is read first, so when both are bad the page
// hears about x.
Result monitor_from_point(const Call& call, GtkWindow* window) {
    auto x = call.args().number("x");
    if (!x)
        return std::unexpected(x.error());
    auto y = call.args().number("y");
    if (!y)
        return std::unexpected(y.error());
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        int scale = gdk_monitor_get_scale_factor(monitor);
        // GDK geometry is logical, so both edges are multiplied by the monitor's own scale before
        // comparing. The far edges are exclusive: a monitor at x 0, 1920 wide, with scale 2 covers
        // 0 up to but not including 3840, so neighbours do not both claim the shared edge.
        if (*x >= area.x * scale && *x < (area.x + area.width) * scale && *y >= area.y * scale &&
            *y < (area.y + area.height) * scale)
            return monitor_json(monitor);
    }
    // A point outside the monitors is a successful answer of JSON null, not an error.
    return nullptr;
}

Result available_monitors(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    json all = json::array();
    // The array keeps GDK's index order and stays an empty array, not null, when the display has
    // no monitors.
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        all.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return all;
}

Result primary_monitor(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    // GDK may have no primary monitor to name; the page then gets null.
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr)
        return nullptr;
    return monitor_json(monitor);
}

Result current_monitor(GtkWindow* window) {
    // The lookup goes by GdkWindow, so a window that is not realized yet has no current monitor
    // and answers null.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk == nullptr)
        return nullptr;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (monitor == nullptr)
        return nullptr;
    return monitor_json(monitor);
}

// Unlike the monitor queries, which answer null, a missing seat or pointer is an error here,
// because there is no position to give.
Result cursor_position(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr)
        return std::unexpected(std::string("there is no pointer"));
    GdkScreen* screen = nullptr;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, &screen, &x, &y);
    // The device position is logical, so it is scaled by the monitor under the pointer: (100, 50)
    // on a monitor with scale 2 becomes (200, 100). With no monitor the values pass unscaled.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
    return json{{"x", x * scale}, {"y", y * scale}};
}

Result theme(GtkWindow* window) {
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
    // g_object_get writes a whole gboolean, which is an int, so a C++ bool would be too small to
    // receive it.
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &name, nullptr);
    // The name is our own copy from g_object_get and must be freed, so it goes into a string
    // first. A null name becomes empty, since std::string cannot be built from null.
    std::string theme_name = name != nullptr ? name : "";
    g_free(name);
    return theme_from_settings(prefer_dark, theme_name);
}

// Lists labels across the whole application, so it needs no target window. Closed windows can
// still be in the application's list and are left out.
Result get_all_windows(const Call& call) {
    json labels = json::array();
    for (const auto& window : call.app().windows()) {
        if (!window.is_closed())
            labels.push_back(window.label());
    }
    return labels;
}

// On a window that is not resizable this does nothing and still succeeds with null. Maximizing is
// a request to the window manager, so is_maximized may not change at once.
Result toggle_maximize(GtkWindow* window) {
    if (gtk_window_get_resizable(window)) {
        if (gtk_window_is_maximized(window))
            gtk_window_unmaximize(window);
        else
            gtk_window_maximize(window);
    }
    return nullptr;
}

// Maps a command name to its answer. An empty optional means the name is unknown, while a Result
// holding an error means a known command that failed; the caller treats the two differently.
std::optional<Result> query(std::string_view command, const Call& call, GtkWindow* window) {
    // One snapshot of the GDK flags serves the fullscreen, minimized and always-on-top branches;
    // maximized is asked of GTK instead.
    GdkWindowState state = gdk_state(window);
    if (command == "inner_size")
        return inner_size(window);
    if (command == "outer_size")
        return outer_size(window);
    if (command == "inner_position")
        return inner_position(window);
    if (command == "outer_position")
        return outer_position(window);
    // GTK's factor is an int; multiplying by 1.0 makes the JSON value floating point, so 2 is
    // stored as 2.0.
    if (command == "scale_factor")
        return json(gtk_widget_get_scale_factor(GTK_WIDGET(window)) * 1.0);
    if (command == "available_monitors")
        return available_monitors(window);
    if (command == "current_monitor")
        return current_monitor(window);
    if (command == "primary_monitor")
        return primary_monitor(window);
    if (command == "monitor_from_point")
        return monitor_from_point(call, window);
    if (command == "cursor_position")
        return cursor_position(window);
    // GTK returns gboolean, an int. Without the cast here and in the branches below, the page
    // would get 1 or 0 instead of true or false.
    if (command == "is_focused")
        return json(static_cast<bool>(gtk_window_is_active(window)));
    if (command == "is_visible")
        return json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window))));
    if (command == "is_decorated")
        return json(static_cast<bool>(gtk_window_get_decorated(window)));
    if (command == "is_fullscreen")
        return json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (command == "is_maximized")
        return json(static_cast<bool>(gtk_window_is_maximized(window)));
    if (command == "is_minimized")
        return json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (command == "is_always_on_top")
        return json((state & GDK_WINDOW_STATE_ABOVE) != 0);
    // Both names share one answer, in line with toggle_maximize(), which leaves a window that is
    // not resizable alone.
    if (command == "is_resizable" || command == "is_maximizable")
        return json(static_cast<bool>(gtk_window_get_resizable(window)));
    if (command == "is_minimizable")
        return json(true);
    if (command == "is_closable")
        return json(static_cast<bool>(gtk_window_get_deletable(window)));
    if (command == "is_enabled")
        return json(static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(window))));
    if (command == "title") {
        // The title is null when none was set; the page gets an empty string.
        const char* title = gtk_window_get_title(window);
        return json(std::string(title != nullptr ? title : ""));
    }
    if (command == "theme")
        return theme(window);
    if (command == "internal_toggle_maximize")
        return toggle_maximize(window);
    return std::nullopt;
}

} // namespace

// The handler returns true once it has answered or rejected the call, and false for a command this
// set does not know.
CommandSet window_command_set(std::shared_ptr<SetsState>) {
    return CommandSet{"window", [](std::string_view command, Call&& call) {
                          if (command == "activity_name" || command == "scene_identifier") {
                              call.reject(unsupported_on_this_platform_text);
                              return true;
                          }
                          // Handled before native_window(), so the list can be had even when the
                          // target window is closed.
                          if (command == "get_all_windows") {
                              answer(call, get_all_windows(call));
                              return true;
                          }
                          // The window is resolved before the name is looked up, so an unknown
                          // command aimed at a closed window is rejected as closed instead of
                          // returning false.
                          auto window = native_window(call);
                          if (!window) {
                              call.reject(window.error());
                              return true;
                          }
                          auto result = query(command, call, *window);
                          // The call has been neither answered nor rejected at this point, so it
                          // is still open for whoever gets the false.
                          if (!result)
                              return false;
                          answer(call, std::move(*result));
                          return true;
                      }};
}

} // namespace qovra::framework::sets
