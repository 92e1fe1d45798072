#include "framework/window_builder.h"

#include "framework/app_shared.h"
#include "framework/bridge_host.h"
#include "framework/diagnostics.h"
#include "framework/web_context.h"

#include <cmath>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace qovra::framework {
namespace {

using WeakWindow = std::weak_ptr<WindowState>;

void free_weak_window(gpointer data, GClosure*) {
    delete static_cast<WeakWindow*>(data);
}

std::shared_ptr<WindowState> lock_window(gpointer data) {
    return static_cast<WeakWindow*>(data)->lock();
}

// Each connection holds only a weak reference, so a signal can never keep a window alive.
template <typename Callback>
void connect(gpointer instance, const char* signal, Callback callback,
             const std::shared_ptr<WindowState>& state) {
    g_signal_connect_data(instance, signal, G_CALLBACK(callback), new WeakWindow(state),
                          free_weak_window, GConnectFlags(0));
}

void on_destroyed(GtkWidget*, gpointer data) {
    auto state = lock_window(data);
    if (!state)
        return;
    state->closed = true;
    state->window = nullptr;
    state->view = nullptr;
    state->event_handlers.clear();
    auto app = state->app.lock();
    if (!app)
        return;
    app->events.remove_window(state->label);
    app->listener_handlers.remove_window(state->label);
    bool last = false;
    {
        std::lock_guard lock(app->windows_mutex);
        auto found = app->windows.find(state->label);
        if (found != app->windows.end() && found->second == state)
            app->windows.erase(found);
        last = app->windows.empty();
    }
    if (last && app->loop != nullptr)
        g_main_loop_quit(app->loop);
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto state = lock_window(data);
    if (!state)
        return FALSE;
    WindowEvent window_event{WindowEvent::Kind::Focused, event->in != 0};
    // A handler may register another one; iterate over a copy.
    auto handlers = state->event_handlers;
    for (auto& handler : handlers)
        handler(window_event);
    return FALSE;
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    auto state = lock_window(data);
    if (!state)
        return FALSE;
    return handle_bridge_message(state, view, message) ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto state = lock_window(data);
    if (!state)
        return;
    state->first_load_pending = false;
    // Once a page of its own shows, a later offline page has its own address to retry.
    const char* now = webkit_web_view_get_uri(view);
    if (now == nullptr || !is_offline_address(now))
        state->retry_address.clear();
    // A new main document replaces every frame, and with them every listener of the window.
    if (auto app = state->app.lock()) {
        app->events.remove_window(state->label);
        app->listener_handlers.remove_window(state->label);
    }
}

bool showing_offline_page(WebKitWebView* view) {
    const char* shown = webkit_web_view_get_uri(view);
    return shown != nullptr && is_offline_address(shown);
}

// Never the failed address in the log: it may carry a one-time ticket.
void tell_offline(const GError* error) {
    tell(std::string("the page's server cannot be reached (") + error->message +
         "): showing the offline page");
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri,
                        GError* error, gpointer data) {
    auto state = lock_window(data);
    // Only a load that showed nothing yet; a page cut off halfway keeps what it has.
    if (!state || !state->offline_page || event == WEBKIT_LOAD_COMMITTED ||
        !is_unreachable(error) || failing_uri == nullptr || is_offline_address(failing_uri))
        return FALSE;
    // A first page that must not load twice is retried by its stand-in, and the failed
    // address is kept here in the UI process only.
    state->retry_address = state->first_load_pending && state->first_page_retry
                               ? *state->first_page_retry
                               : std::string(failing_uri);
    tell_offline(error);
    state->offline_load_expected = true;
    webkit_web_view_load_uri(view, std::string(offline_page_address).c_str());
    return TRUE;
}

// Loads what a retry should load, after the signal that asked for it has returned.
void retry_later(const std::shared_ptr<WindowState>& state, std::string address) {
    state->gui->post(
        [weak = std::weak_ptr<WindowState>(state), address = std::move(address)](bool ran) {
            auto window = weak.lock();
            if (ran && window && !window->closed && window->view != nullptr)
                webkit_web_view_load_uri(window->view, address.c_str());
        });
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (target == nullptr || !is_offline_address(target))
        return FALSE;
    auto state = lock_window(data);
    const bool navigation = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
    // The page itself only when the window sent its view there, never a page's link, frame,
    // history entry or new window.
    if (state && navigation && state->offline_load_expected && target == offline_page_address) {
        state->offline_load_expected = false;
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    // Only the offline page's own button; nothing else may make a window load its failed address.
    if (state && navigation && is_offline_retry(target) && showing_offline_page(view) &&
        !state->retry_address.empty())
        retry_later(state, state->retry_address);
    return TRUE;
}

// The key as typed and, for layouts without Latin letters (Persian among them), the key in the
// first layout group, so that Ctrl+R works whatever layout is active.
ReloadKey reload_key_of(const GdkEventKey* event) {
    ReloadKey key = reload_key(event->keyval, event->state);
    if (key != ReloadKey::none || event->group == 0)
        return key;
    guint latin = 0;
    if (gdk_keymap_translate_keyboard_state(
            gdk_keymap_get_for_display(gdk_display_get_default()), event->hardware_keycode,
            static_cast<GdkModifierType>(event->state), 0, &latin, nullptr, nullptr, nullptr))
        key = reload_key(latin, event->state);
    return key;
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto state = lock_window(data);
    if (!state || !state->reload_keys || state->view == nullptr)
        return FALSE;
    const ReloadKey key = reload_key_of(event);
    if (key == ReloadKey::none)
        return FALSE;
    WebKitWebView* view = state->view;
    if (showing_offline_page(view)) {
        if (!state->retry_address.empty())
            webkit_web_view_load_uri(view, state->retry_address.c_str());
    } else if (state->first_load_pending && state->first_page_retry) {
        // Nothing shown yet, and the first page must not be asked for twice.
        webkit_web_view_load_uri(view, state->first_page_retry->c_str());
    } else if (key == ReloadKey::reload_bypassing_cache) {
        webkit_web_view_reload_bypass_cache(view);
    } else {
        webkit_web_view_reload(view);
    }
    return TRUE;
}

bool usable_size(LogicalSize size) {
    return size.width > 0 && size.height > 0 && std::isfinite(size.width) &&
           std::isfinite(size.height);
}

int whole(double logical) {
    return static_cast<int>(std::lround(logical));
}

} // namespace

std::expected<Window, std::string> build_window_now(const std::shared_ptr<AppShared>& app,
                                                    WindowConfig config) {
    if (config.label.empty())
        return std::unexpected(std::string("window label is empty"));
    if (config.drag_drop_handler)
        return std::unexpected(std::string("the native drag-and-drop handler is not available"));
    if (!usable_size(config.inner_size) || (config.min_size && !usable_size(*config.min_size)))
        return std::unexpected(std::string("invalid window size"));

    auto state = std::make_shared<WindowState>();
    state->label = config.label;
    state->app = app;
    state->gui = app->gui;
    state->offline_page = std::move(config.offline_page);
    state->first_page_retry = std::move(config.first_page_retry);
    state->reload_keys = config.reload_keys;
    {
        std::lock_guard lock(app->windows_mutex);
        if (app->windows.contains(config.label))
            return std::unexpected("a window labelled " + config.label + " already exists");
        app->windows.emplace(config.label, state);
        app->had_window = true;
    }

    WebKitWebContext* context = prepare_web_context(app);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (const auto& source : config.initialization_scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    g_object_unref(content);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), whole(config.inner_size.width),
                                whole(config.inner_size.height));
    if (config.min_size) {
        GdkGeometry geometry{};
        geometry.min_width = whole(config.min_size->width);
        geometry.min_height = whole(config.min_size->height);
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
        state->min_size = {geometry.min_width, geometry.min_height};
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    state->window = window;
    state->view = view;

    connect(window, "destroy", on_destroyed, state);
    connect(window, "focus-in-event", on_focus, state);
    connect(window, "focus-out-event", on_focus, state);
    connect(view, "user-message-received", on_user_message, state);
    connect(view, "load-changed", on_load_changed, state);
    connect(view, "load-failed", on_load_failed, state);
    connect(view, "decide-policy", on_decide_policy, state);
    connect(window, "key-press-event", on_key_press, state);

    if (config.maximized)
        gtk_window_maximize(GTK_WINDOW(window));
    gtk_widget_show(GTK_WIDGET(view));
    if (config.visible)
        gtk_widget_show(window);

    webkit_web_view_load_uri(view, config.first_page.uri().c_str());
    return Window(state);
}

} // namespace qovra::framework
