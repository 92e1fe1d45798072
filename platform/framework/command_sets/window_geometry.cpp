/*
 * Turns GTK and GDK geometry, which is in logical pixels, into the JSON that pages receive in
 * physical pixels. Every size and position goes through the two conversion functions at the top,
 * with the integer scale factor of the window or monitor concerned. The window functions also work
 * before the window is realized, when there is no GDK window to ask, by falling back to GTK's own
 * size or to a zero position. The theme function is separate and works on plain values.
 */
#include "framework/command_sets/window_geometry.h"

#include <cmath>
#include <gtk/gtk.h>

namespace qovra::framework::sets {

using json = nlohmann::json;

// Scales first and rounds afterwards, so a fraction is not magnified: 100.4 at scale 2 gives 201,
// not 200. Halves round away from zero.
json physical_size(double width, double height, int scale) {
    return json{{"width", static_cast<std::int64_t>(std::lround(width * scale))},
                {"height", static_cast<std::int64_t>(std::lround(height * scale))}};
}

json physical_position(double x, double y, int scale) {
    return json{{"x", static_cast<std::int64_t>(std::lround(x * scale))},
                {"y", static_cast<std::int64_t>(std::lround(y * scale))}};
}

namespace {

int scale_of(GtkWindow* window) {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

// The content area: the window's child (the web view, or the box holding it and a menu bar).
GtkWidget* content_of(GtkWindow* window) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    // A window without a child stands in for its own content, so callers need no null check.
    return child != nullptr ? child : GTK_WIDGET(window);
}

} // namespace

json inner_size(GtkWindow* window) {
    GtkAllocation area;
    gtk_widget_get_allocation(content_of(window), &area);
    // Before realization the child's allocation is not meaningful yet, so the size GTK holds for
    // the window is used instead.
    if (!gtk_widget_get_realized(GTK_WIDGET(window))) {
        int width = 0;
        int height = 0;
        gtk_window_get_size(window, &width, &height);
        return physical_size(width, height, scale_of(window));
    }
    return physical_size(area.width, area.height, scale_of(window));
}

json outer_size(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk == nullptr)
        return inner_size(window);
    GdkRectangle frame;
    // The frame extents include the window manager's decorations, as far as GDK can tell, which is
    // what sets this apart from the inner size.
    gdk_window_get_frame_extents(gdk, &frame);
    return physical_size(frame.width, frame.height, scale_of(window));
}

json inner_position(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk == nullptr)
        return physical_position(0, 0, 1);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    GtkAllocation area;
    gtk_widget_get_allocation(content_of(window), &area);
    // The origin is that of the GDK window on the screen, and the child's allocation is its offset
    // within it. With origin 100, 50 and a child at 10, 40 the sum is 110, 90, or 220, 180 at
    // scale 2. Without a child there is no offset to add.
    if (content_of(window) != GTK_WIDGET(window)) {
        x += area.x;
        y += area.y;
    }
    return physical_position(x, y, scale_of(window));
}

json outer_position(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk == nullptr)
        return physical_position(0, 0, 1);
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    return physical_position(frame.x, frame.y, scale_of(window));
}

json monitor_json(GdkMonitor* monitor) {
    // Each monitor is converted with its own scale, so one at logical x = 1920 with scale 2 is
    // reported at 3840.
    int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    const char* model = gdk_monitor_get_model(monitor);
    // The model may be unknown, and building a string from a null pointer would be undefined, so
    // the name becomes JSON null.
    return json{{"name", model != nullptr ? json(model) : json(nullptr)},
                {"size", physical_size(area.width, area.height, scale)},
                {"position", physical_position(area.x, area.y, scale)},
                {"workArea",
                 {{"position", physical_position(work.x, work.y, scale)},
                  {"size", physical_size(work.width, work.height, scale)}}},
                {"scaleFactor", static_cast<double>(scale)}};
}

std::string theme_from_settings(bool prefer_dark, std::string_view theme_name) {
    // The preference wins over the name; the name is examined only when it is off.
    if (prefer_dark)
        return "dark";
    std::string lower;
    for (char c : theme_name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the ending counts, after lowering the case: "Adwaita-dark" and "Adwaita:dark" are dark,
    // "Darkly" is light.
    if (lower.ends_with("-dark") || lower.ends_with(":dark"))
        return "dark";
    return "light";
}

} // namespace qovra::framework::sets
