// `plugin:webview|…`: the web views (one per window), where they sit, and WebKit's inspector.
#include "framework/app_shared.h"
#include "framework/command_sets/set_factories.h"
#include "framework/command_sets/set_support.h"
#include "framework/command_sets/window_geometry.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace qovra::framework::sets {
namespace {

using json = nlohmann::json;
using Result = std::expected<json, std::string>;

// Checks that the window is still open and has a view, so the functions below can take a non-null
// pointer. The pointer is borrowed and meant for use within the current call.
std::expected<WebKitWebView*, std::string> native_view(const Call& call) {
    auto window = target_window(call);
    if (!window)
        return std::unexpected(window.error());
    WebKitWebView* view = window->state()->view;
    if (window->is_closed() || view == nullptr)
        return std::unexpected(std::string(window_closed_text));
    return view;
}

Result all_webviews(const Call& call) {
    json views = json::array();
    // Each window has one view that shares its label, hence the same text in both fields. Closed
    // windows can still be in the list and are skipped.
    for (const auto& window : call.app().windows()) {
        if (!window.is_closed())
            views.push_back({{"label", window.label()}, {"windowLabel", window.label()}});
    }
    return views;
}

// Relative to the window's content area, where the web view sits below any menu bar.
Result position(WebKitWebView* view) {
    GtkWidget* widget = GTK_WIDGET(view);
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0;
    int y = 0;
    // A widget without a parent is its own toplevel, so a detached view keeps the position 0, 0.
    if (top != widget) {
        GtkWidget* content = gtk_bin_get_child(GTK_BIN(top));
        // When the view is the window's direct child it fills the content area and the offset
        // stays zero. Inside a box with a 30 pixel menu bar above it, the result is y = 30, or 60
        // physical pixels at scale 2.
        if (content != nullptr && content != widget)
            gtk_widget_translate_coordinates(widget, content, 0, 0, &x, &y);
    }
    return physical_position(x, y, gtk_widget_get_scale_factor(widget));
}

Result size(WebKitWebView* view) {
    // The allocation is in logical pixels; 800 by 600 at scale 2 is reported as 1600 by 1200.
    GtkAllocation area;
    gtk_widget_get_allocation(GTK_WIDGET(view), &area);
    return physical_size(area.width, area.height, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
}

Result toggle_devtools(WebKitWebView* view) {
    // WebKit offers the inspector only with developer extras on, so they are enabled before it is
    // shown. They stay on after it is closed.
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    if (!webkit_settings_get_enable_developer_extras(settings))
        webkit_settings_set_enable_developer_extras(settings, TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    // The inspector gets a web view of its own once it is opened, so a non-null one is taken to
    // mean it is showing.
    if (webkit_web_inspector_get_web_view(inspector) != nullptr)
        webkit_web_inspector_close(inspector);
    else
        webkit_web_inspector_show(inspector);
    return nullptr;
}

} // namespace

CommandSet webview_command_set(std::shared_ptr<SetsState>) {
    return CommandSet{"webview", [](std::string_view command, Call&& call) {
                          // Handled first because it concerns all windows: it needs no target, and
                          // a `label` argument is not read.
                          if (command == "get_all_webviews") {
                              answer(call, all_webviews(call));
                              return true;
                          }
                          // Unknown names are turned away before any window is looked up;
                          // otherwise they could be answered with a window error instead of being
                          // reported as unhandled.
                          if (command != "webview_position" && command != "webview_size" &&
                              command != "internal_toggle_devtools")
                              return false;
                          auto view = native_view(call);
                          if (!view) {
                              call.reject(view.error());
                              // A rejected call has been answered, so it counts as handled.
                              return true;
                          }
                          if (command == "webview_position")
                              answer(call, position(*view));
                          else if (command == "webview_size")
                              answer(call, size(*view));
                          else
                              answer(call, toggle_devtools(*view));
                          return true;
                      }};
}

} // namespace qovra::framework::sets
