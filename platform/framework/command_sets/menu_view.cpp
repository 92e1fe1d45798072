#include "framework/command_sets/menu_view.h"

#include "base/glib_ref.h"
#include "framework/command_sets/builtin_sets.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace qovra::framework::sets {
namespace {

constexpr const char* label_key = "qovra-menu-label";
constexpr const char* image_key = "qovra-menu-image";
constexpr const char* accel_key = "qovra-menu-accel";
constexpr const char* target_key = "qovra-menu-target";
constexpr const char* box_key = "qovra-menu-box";
constexpr const char* bar_key = "qovra-menu-bar";
constexpr const char* group_key = "qovra-menu-accel-group";

// Set while the program itself changes a check item, so the change is not taken for a click.
bool syncing_checks = false;

struct ItemData {
    std::shared_ptr<MenuNode> node;
    MenuTarget target;
    GtkAccelGroup* group = nullptr; // borrowed from the window; null in popups
};

struct ShellData {
    std::shared_ptr<MenuNode> node;
    MenuTarget target;
    GtkAccelGroup* group = nullptr;
};

struct Accel {
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
};

std::optional<Accel> parse_accelerator(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    auto gtk = accelerator_to_gtk(text);
    if (!gtk)
        return std::nullopt;
    Accel accel;
    gtk_accelerator_parse(gtk->c_str(), &accel.key, &accel.mods);
    if (accel.key == 0)
        return std::nullopt;
    return accel;
}

std::shared_ptr<WindowState> window_state(const MenuTarget& target) {
    auto app = target.app.lock();
    if (!app)
        return nullptr;
    std::lock_guard lock(app->windows_mutex);
    auto found = app->windows.find(target.window);
    return found != app->windows.end() ? found->second : nullptr;
}

void run_predefined(PredefinedItem item, const MenuTarget& target) {
    auto window = window_state(target);
    if (!window || window->closed || window->window == nullptr)
        return;
    GtkWindow* gtk = GTK_WINDOW(window->window);
    auto edit = [&](const char* command) {
        if (window->view != nullptr)
            webkit_web_view_execute_editing_command(window->view, command);
    };
    switch (item) {
    case PredefinedItem::Copy:
        return edit(WEBKIT_EDITING_COMMAND_COPY);
    case PredefinedItem::Cut:
        return edit(WEBKIT_EDITING_COMMAND_CUT);
    case PredefinedItem::Paste:
        return edit(WEBKIT_EDITING_COMMAND_PASTE);
    case PredefinedItem::SelectAll:
        return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case PredefinedItem::Undo:
        return edit(WEBKIT_EDITING_COMMAND_UNDO);
    case PredefinedItem::Redo:
        return edit(WEBKIT_EDITING_COMMAND_REDO);
    case PredefinedItem::Minimize:
        return gtk_window_iconify(gtk);
    case PredefinedItem::Maximize:
        if (gtk_window_is_maximized(gtk))
            gtk_window_unmaximize(gtk);
        else
            gtk_window_maximize(gtk);
        return;
    case PredefinedItem::Fullscreen: {
        GdkWindow* gdk = gtk_widget_get_window(window->window);
        bool full = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
        if (full)
            gtk_window_unfullscreen(gtk);
        else
            gtk_window_fullscreen(gtk);
        return;
    }
    case PredefinedItem::Hide:
        return gtk_widget_hide(window->window);
    case PredefinedItem::CloseWindow:
        return gtk_window_close(gtk);
    case PredefinedItem::Quit:
        if (auto app = target.app.lock())
            Application(app).exit(0);
        return;
    case PredefinedItem::About:
        if (auto app = target.app.lock())
            gtk_show_about_dialog(gtk, "program-name", app->context.identity.name.c_str(),
                                  "version", app->context.identity.version.c_str(), nullptr);
        return;
    case PredefinedItem::Separator:
    case PredefinedItem::HideOthers:
    case PredefinedItem::ShowAll:
    case PredefinedItem::Services:
        return;
    }
}

void send_activation(const ItemData& data) {
    auto app = data.target.app.lock();
    if (!app)
        return;
    nlohmann::json payload = {{"id", data.node->id()}};
    (void)Application(app).emit_to(data.target.owner, menu_event_name, payload.dump());
}

void on_activate(GtkMenuItem*, gpointer user) {
    auto* data = static_cast<ItemData*>(user);
    switch (data->node->kind()) {
    case MenuKind::Predefined:
        run_predefined(data->node->predefined, data->target);
        return;
    case MenuKind::Item:
    case MenuKind::Icon:
        send_activation(*data);
        return;
    case MenuKind::Menu:
    case MenuKind::Submenu:
    case MenuKind::Check:
        return;
    }
}

void sync_checks(MenuNode& node) {
    syncing_checks = true;
    for (GtkWidget* widget : node.widgets)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), node.checked);
    syncing_checks = false;
}

void on_toggled(GtkCheckMenuItem* item, gpointer user) {
    if (syncing_checks)
        return;
    auto* data = static_cast<ItemData*>(user);
    data->node->checked = gtk_check_menu_item_get_active(item);
    sync_checks(*data->node);
    send_activation(*data);
}

void on_item_destroyed(GtkWidget* widget, gpointer user) {
    auto& widgets = static_cast<ItemData*>(user)->node->widgets;
    widgets.erase(std::remove(widgets.begin(), widgets.end(), widget), widgets.end());
}

void on_shell_destroyed(GtkWidget* widget, gpointer user) {
    auto& shells = static_cast<ShellData*>(user)->node->shells;
    shells.erase(std::remove(shells.begin(), shells.end(), widget), shells.end());
}

void fill_shell(GtkWidget* shell, const std::shared_ptr<MenuNode>& menu, const MenuTarget& target,
                GtkAccelGroup* group);

void apply_accelerator(GtkWidget* widget, const MenuNode& node) {
    auto* label = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), label_key));
    auto* data = static_cast<ItemData*>(g_object_get_data(G_OBJECT(widget), accel_key));
    auto accel = parse_accelerator(node.accelerator);
    if (label != nullptr && GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), accel ? accel->key : 0,
                                  accel ? accel->mods : GdkModifierType(0));
    if (data == nullptr || data->group == nullptr)
        return;
    // Keyboard activation in windows with a menu bar: the previous key goes first.
    auto* old = static_cast<Accel*>(g_object_get_data(G_OBJECT(widget), "qovra-menu-accel-key"));
    if (old != nullptr)
        gtk_widget_remove_accelerator(widget, data->group, old->key, old->mods);
    g_object_set_data(G_OBJECT(widget), "qovra-menu-accel-key", nullptr);
    if (accel) {
        gtk_widget_add_accelerator(widget, "activate", data->group, accel->key, accel->mods,
                                   GtkAccelFlags(0));
        g_object_set_data_full(G_OBJECT(widget), "qovra-menu-accel-key", new Accel(*accel),
                               [](gpointer p) { delete static_cast<Accel*>(p); });
    }
}

void apply_icon(GtkWidget* widget, const MenuNode& node) {
    auto* image = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), image_key));
    if (image == nullptr)
        return;
    if (!node.icon) {
        gtk_image_clear(GTK_IMAGE(image));
        return;
    }
    base::GRef<GdkPixbuf> pixbuf = base::GRef<GdkPixbuf>::adopt(node.icon->to_pixbuf());
    int size = 16 * gtk_widget_get_scale_factor(widget);
    if (gdk_pixbuf_get_width(pixbuf.get()) != size || gdk_pixbuf_get_height(pixbuf.get()) != size)
        pixbuf = base::GRef<GdkPixbuf>::adopt(
            gdk_pixbuf_scale_simple(pixbuf.get(), size, size, GDK_INTERP_BILINEAR));
    gtk_image_set_from_pixbuf(GTK_IMAGE(image), pixbuf.get());
}

std::string label_text(const MenuNode& node) {
    if (node.kind() == MenuKind::Predefined && node.text.empty())
        return std::string(predefined_item_text(node.predefined));
    return node.text;
}

GtkWidget* render_item(const std::shared_ptr<MenuNode>& node, const MenuTarget& target,
                       GtkAccelGroup* group) {
    GtkWidget* widget = nullptr;
    if (node->kind() == MenuKind::Predefined && node->predefined == PredefinedItem::Separator) {
        widget = gtk_separator_menu_item_new();
    } else {
        widget = node->kind() == MenuKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
        GtkWidget* label = gtk_accel_label_new(label_text(*node).c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), widget);
        g_object_set_data(G_OBJECT(widget), label_key, label);
        if (node->kind() == MenuKind::Icon) {
            GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
            GtkWidget* image = gtk_image_new();
            gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
            gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
            gtk_container_add(GTK_CONTAINER(widget), box);
            g_object_set_data(G_OBJECT(widget), image_key, image);
        } else {
            gtk_container_add(GTK_CONTAINER(widget), label);
        }
    }
    auto* data = new ItemData{node, target, group};
    g_signal_connect(widget, "destroy", G_CALLBACK(on_item_destroyed), data);
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(on_activate), data,
        [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); }, GConnectFlags(0));
    g_object_set_data(G_OBJECT(widget), accel_key, data);
    node->widgets.push_back(widget);
    if (node->kind() == MenuKind::Check) {
        syncing_checks = true;
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), node->checked);
        syncing_checks = false;
        g_signal_connect(widget, "toggled", G_CALLBACK(on_toggled), data);
    }
    if (node->kind() == MenuKind::Submenu) {
        GtkWidget* submenu = gtk_menu_new();
        fill_shell(submenu, node, target, group);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
    }
    gtk_widget_set_sensitive(widget, node->enabled);
    apply_accelerator(widget, *node);
    apply_icon(widget, *node);
    gtk_widget_show_all(widget);
    return widget;
}

void add_children(GtkWidget* shell, const ShellData& data) {
    for (const auto& child : data.node->children())
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), render_item(child, data.target, data.group));
}

void fill_shell(GtkWidget* shell, const std::shared_ptr<MenuNode>& menu, const MenuTarget& target,
                GtkAccelGroup* group) {
    auto* data = new ShellData{menu, target, group};
    g_signal_connect_data(
        shell, "destroy", G_CALLBACK(on_shell_destroyed), data,
        [](gpointer p, GClosure*) { delete static_cast<ShellData*>(p); }, GConnectFlags(0));
    g_object_set_data(G_OBJECT(shell), target_key, data);
    menu->shells.push_back(shell);
    add_children(shell, *data);
}

// The window's content becomes a box holding the menu bar above the web view.
GtkWidget* menu_box(GtkWidget* window) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    if (child != nullptr && g_object_get_data(G_OBJECT(child), box_key) != nullptr)
        return child;
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_set_data(G_OBJECT(box), box_key, GINT_TO_POINTER(1));
    if (child != nullptr) {
        g_object_ref(child);
        gtk_container_remove(GTK_CONTAINER(window), child);
        gtk_box_pack_end(GTK_BOX(box), child, TRUE, TRUE, 0);
        g_object_unref(child);
    }
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show(box);
    return box;
}

GtkAccelGroup* window_accel_group(GtkWidget* window) {
    auto* group = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(window), group_key));
    if (group != nullptr)
        return group;
    group = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), group);
    g_object_set_data_full(G_OBJECT(window), group_key, group, g_object_unref);
    return group;
}

gboolean destroy_later(gpointer menu) {
    gtk_widget_destroy(GTK_WIDGET(menu));
    g_object_unref(menu);
    return G_SOURCE_REMOVE;
}

void on_popup_deactivate(GtkMenuShell* menu, gpointer) {
    // The chosen item is activated after the menu closes; destroy it once that has run.
    g_idle_add(destroy_later, g_object_ref(menu));
}

} // namespace

std::expected<void, std::string> show_window_menu(const std::shared_ptr<MenuNode>& menu,
                                                  WindowState& window, const MenuTarget& target) {
    if (menu->kind() != MenuKind::Menu)
        return std::unexpected(std::string("only a menu can be a menu bar"));
    if (window.closed || window.window == nullptr)
        return std::unexpected(std::string(window_closed_text));
    GtkWidget* box = menu_box(window.window);
    if (auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(box), bar_key)))
        gtk_widget_destroy(old);
    GtkWidget* bar = gtk_menu_bar_new();
    fill_shell(bar, menu, target, window_accel_group(window.window));
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(box), bar, 0);
    g_object_set_data(G_OBJECT(box), bar_key, bar);
    g_signal_connect(bar, "destroy", G_CALLBACK(+[](GtkWidget* bar, gpointer box) {
                         if (g_object_get_data(G_OBJECT(box), bar_key) == bar)
                             g_object_set_data(G_OBJECT(box), bar_key, nullptr);
                     }),
                     box);
    gtk_widget_show_all(bar);
    return {};
}

std::expected<void, std::string> popup_menu(const std::shared_ptr<MenuNode>& menu,
                                            WindowState& window, std::optional<Point> at,
                                            const MenuTarget& target) {
    if (!menu->is_container())
        return std::unexpected(std::string("only a menu or a submenu can pop up"));
    if (window.closed || window.window == nullptr)
        return std::unexpected(std::string(window_closed_text));
    GtkWidget* popup = gtk_menu_new();
    fill_shell(popup, menu, target, nullptr);
    gtk_menu_attach_to_widget(GTK_MENU(popup), window.window, nullptr);
    g_signal_connect(popup, "deactivate", G_CALLBACK(on_popup_deactivate), nullptr);
    gtk_widget_show_all(popup);
    GdkWindow* anchor = gtk_widget_get_window(window.window);
    if (anchor == nullptr)
        return std::unexpected(std::string("the window is not shown"));
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(anchor));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    GdkRectangle rect{0, 0, 1, 1};
    if (at) {
        // The position is in the content area, which starts below the window's own frame.
        GtkWidget* content = gtk_bin_get_child(GTK_BIN(window.window));
        int x = 0;
        int y = 0;
        if (content != nullptr)
            gtk_widget_translate_coordinates(content, window.window, 0, 0, &x, &y);
        rect.x = x + static_cast<int>(at->x);
        rect.y = y + static_cast<int>(at->y);
    } else if (pointer != nullptr) {
        gdk_window_get_device_position(anchor, pointer, &rect.x, &rect.y, nullptr);
    }
    // A call from a page carries no input event; the menu needs one to take the pointer, so
    // that a click elsewhere closes it.
    GdkEvent* trigger = gtk_get_current_event();
    if (trigger == nullptr) {
        trigger = gdk_event_new(GDK_BUTTON_PRESS);
        trigger->button.window = GDK_WINDOW(g_object_ref(anchor));
        trigger->button.time = GDK_CURRENT_TIME;
        trigger->button.button = GDK_BUTTON_SECONDARY;
        trigger->button.x = rect.x;
        trigger->button.y = rect.y;
        if (pointer != nullptr)
            gdk_event_set_device(trigger, pointer);
    }
    gtk_menu_popup_at_rect(GTK_MENU(popup), anchor, &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
    return {};
}

void refresh_children(MenuNode& menu) {
    std::vector<GtkWidget*> shells = menu.shells;
    for (GtkWidget* shell : shells) {
        auto* data = static_cast<ShellData*>(g_object_get_data(G_OBJECT(shell), target_key));
        GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
        for (GList* it = children; it != nullptr; it = it->next)
            gtk_widget_destroy(GTK_WIDGET(it->data));
        g_list_free(children);
        if (data != nullptr)
            add_children(shell, *data);
    }
}

void refresh_item(MenuNode& item) {
    for (GtkWidget* widget : item.widgets) {
        auto* label = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), label_key));
        if (label != nullptr)
            gtk_label_set_text(GTK_LABEL(label), label_text(item).c_str());
        gtk_widget_set_sensitive(widget, item.enabled);
        apply_accelerator(widget, item);
        apply_icon(widget, item);
    }
    if (item.kind() == MenuKind::Check)
        sync_checks(item);
}

} // namespace qovra::framework::sets
