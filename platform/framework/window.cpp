#include "framework/window.h"

#include "framework/app_shared.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <gtk/gtk.h>
#include <tuple>
#include <webkit2/webkit2.h>

namespace qovra::framework {
namespace {

int whole_pixels(double logical) {
    return static_cast<int>(std::lround(logical));
}

using Op = std::function<std::expected<void, std::string>(WindowState&)>;

// Runs `op` on the GUI thread against a live window.
std::expected<void, std::string> run_on_window(const std::shared_ptr<WindowState>& state, Op op) {
    if (state->closed)
        return std::unexpected(std::string(window_closed_text));
    return state->gui->call<void>(
        [state, op = std::move(op)]() -> std::expected<void, std::string> {
            if (state->closed || state->window == nullptr)
                return std::unexpected(std::string(window_closed_text));
            return op(*state);
        },
        event_loop_ended_text);
}

// Queues `op` for the GUI thread; the result only tells whether it could be delivered.
std::expected<void, std::string> queue_on_window(const std::shared_ptr<WindowState>& state, Op op) {
    if (state->closed)
        return std::unexpected(std::string(window_closed_text));
    bool posted = state->gui->post([state, op = std::move(op)](bool ran) {
        if (ran && !state->closed && state->window != nullptr)
            (void)op(*state);
    });
    if (!posted)
        return std::unexpected(std::string(event_loop_ended_text));
    return {};
}

GtkWindow* gtk_window_of(WindowState& state) {
    return GTK_WINDOW(state.window);
}

void start_clearing(WindowState& state,
                    std::function<void(std::expected<void, std::string>)> done) {
    WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(state.view);
    auto* callback = new std::function<void(std::expected<void, std::string>)>(std::move(done));
    webkit_website_data_manager_clear(
        manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* done = static_cast<std::function<void(std::expected<void, std::string>)>*>(data);
            GError* error = nullptr;
            if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source),
                                                         result, &error)) {
                (*done)({});
            } else {
                (*done)(std::unexpected(
                    std::string(error != nullptr ? error->message : "clearing failed")));
                g_clear_error(&error);
            }
            delete done;
        },
        callback);
}

} // namespace

Window::Window(std::shared_ptr<WindowState> state) : state_(std::move(state)) {}

const std::string& Window::label() const {
    return state_->label;
}

bool Window::is_closed() const {
    return state_->closed;
}

std::expected<void, std::string> Window::show() {
    return run_on_window(state_, [](WindowState& s) -> std::expected<void, std::string> {
        gtk_widget_show(s.window);
        return {};
    });
}

std::expected<void, std::string> Window::set_focus() {
    return run_on_window(state_, [](WindowState& s) -> std::expected<void, std::string> {
        gtk_window_present(gtk_window_of(s));
        gtk_widget_grab_focus(GTK_WIDGET(s.view));
        return {};
    });
}

std::expected<void, std::string> Window::set_decorations(bool decorated) {
    return run_on_window(state_, [decorated](WindowState& s) -> std::expected<void, std::string> {
        gtk_window_set_decorated(gtk_window_of(s), decorated);
        return {};
    });
}

std::expected<void, std::string> Window::maximize() {
    return run_on_window(state_, [](WindowState& s) -> std::expected<void, std::string> {
        gtk_window_maximize(gtk_window_of(s));
        return {};
    });
}

std::expected<void, std::string> Window::unmaximize() {
    return run_on_window(state_, [](WindowState& s) -> std::expected<void, std::string> {
        gtk_window_unmaximize(gtk_window_of(s));
        return {};
    });
}

std::expected<void, std::string> Window::set_fullscreen(bool fullscreen) {
    return run_on_window(state_, [fullscreen](WindowState& s) -> std::expected<void, std::string> {
        if (fullscreen)
            gtk_window_fullscreen(gtk_window_of(s));
        else
            gtk_window_unfullscreen(gtk_window_of(s));
        return {};
    });
}

std::expected<void, std::string> Window::set_inner_size(LogicalSize size) {
    if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) ||
        !std::isfinite(size.height))
        return std::unexpected(std::string("invalid window size"));
    return run_on_window(state_, [size](WindowState& s) -> std::expected<void, std::string> {
        int width = std::max(1, whole_pixels(size.width));
        int height = std::max(1, whole_pixels(size.height));
        gtk_window_resize(gtk_window_of(s), width, height);
        // Also the size to come back to when the window leaves maximized or full screen.
        gtk_window_set_default_size(gtk_window_of(s), width, height);
        s.requested_size =
            std::pair{std::max(width, s.min_size.first), std::max(height, s.min_size.second)};
        return {};
    });
}

std::expected<void, std::string> Window::center() {
    return run_on_window(state_, [](WindowState& s) -> std::expected<void, std::string> {
        GdkDisplay* display = gtk_widget_get_display(s.window);
        GdkWindow* surface = gtk_widget_get_window(s.window);
        GdkMonitor* monitor = surface != nullptr
                                  ? gdk_display_get_monitor_at_window(display, surface)
                                  : gdk_display_get_primary_monitor(display);
        if (monitor == nullptr)
            monitor = gdk_display_get_monitor(display, 0);
        if (monitor == nullptr)
            return std::unexpected(std::string("no monitor"));
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        int width = 0;
        int height = 0;
        if (s.requested_size) {
            std::tie(width, height) = *s.requested_size;
            s.requested_size.reset();
        } else {
            gtk_window_get_size(gtk_window_of(s), &width, &height);
        }
        gtk_window_move(gtk_window_of(s), area.x + std::max(0, (area.width - width) / 2),
                        area.y + std::max(0, (area.height - height) / 2));
        return {};
    });
}

std::expected<void, std::string> Window::close() {
    return run_on_window(state_, [](WindowState& s) -> std::expected<void, std::string> {
        gtk_widget_destroy(s.window);
        return {};
    });
}

std::expected<std::string, std::string> Window::current_url() {
    auto state = state_;
    if (state->closed)
        return std::unexpected(std::string(window_closed_text));
    return state->gui->call<std::string>(
        [state]() -> std::expected<std::string, std::string> {
            if (state->closed || state->view == nullptr)
                return std::unexpected(std::string(window_closed_text));
            const char* uri = webkit_web_view_get_uri(state->view);
            return std::string(uri != nullptr ? uri : "");
        },
        event_loop_ended_text);
}

std::expected<void, std::string> Window::navigate(std::string_view address) {
    return run_on_window(
        state_,
        [address = std::string(address)](WindowState& s) -> std::expected<void, std::string> {
            webkit_web_view_load_uri(s.view, address.c_str());
            return {};
        });
}

std::expected<void, std::string> Window::queue_navigate(std::string_view address) {
    return queue_on_window(
        state_,
        [address = std::string(address)](WindowState& s) -> std::expected<void, std::string> {
            webkit_web_view_load_uri(s.view, address.c_str());
            return {};
        });
}

std::expected<void, std::string> Window::clear_all_browsing_data() {
    if (state_->gui->is_current()) {
        if (state_->closed || state_->view == nullptr)
            return std::unexpected(std::string(window_closed_text));
        start_clearing(*state_, [](std::expected<void, std::string>) {});
        return {};
    }
    struct Slot {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::expected<void, std::string>> result;
    };
    auto slot = std::make_shared<Slot>();
    auto finish = [slot](std::expected<void, std::string> result) {
        {
            std::lock_guard lock(slot->mutex);
            if (!slot->result)
                slot->result.emplace(std::move(result));
        }
        slot->done.notify_all();
    };
    auto started =
        run_on_window(state_, [finish](WindowState& s) -> std::expected<void, std::string> {
            start_clearing(s, finish);
            return {};
        });
    if (!started)
        return started;
    std::unique_lock lock(slot->mutex);
    // The clearing ends in the event loop; when the loop ends first, the callback may never come.
    while (!slot->done.wait_for(lock, std::chrono::milliseconds(100),
                                [&] { return slot->result.has_value(); })) {
        if (!state_->gui->is_alive())
            return std::unexpected(std::string(event_loop_ended_text));
    }
    return *slot->result;
}

std::expected<void, std::string> Window::queue_clear_all_browsing_data() {
    return queue_on_window(state_, [](WindowState& s) -> std::expected<void, std::string> {
        start_clearing(s, [](std::expected<void, std::string>) {});
        return {};
    });
}

std::expected<void, std::string> Window::with_webview(std::function<void(WebKitWebView*)> action) {
    return run_on_window(
        state_, [action = std::move(action)](WindowState& s) -> std::expected<void, std::string> {
            action(s.view);
            return {};
        });
}

std::expected<void, std::string> Window::on_window_event(WindowEventHandler handler) {
    return run_on_window(
        state_, [handler = std::move(handler)](WindowState& s) -> std::expected<void, std::string> {
            s.event_handlers.push_back(handler);
            return {};
        });
}

} // namespace qovra::framework
