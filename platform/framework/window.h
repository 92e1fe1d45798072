// Labelled native windows, one web view each, and their operations from any thread.
#pragma once

#include "framework/offline_page.h"
#include "framework/page_address.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace qovra::framework {

// Logical pixels; fractions are allowed and rounded to whole pixels by the toolkit.
struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct WindowConfig {
    std::string label;
    PageAddress first_page = PageAddress::app("/index.html");
    std::string title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_size;
    bool maximized = false;
    bool visible = true;
    // The framework's native file drag-and-drop handler. Off: drops are left to the page and the
    // web view. Only off is built so far; on is refused by build_window.
    bool drag_drop_handler = false;
    // Run in the main frame only, at document start (before any page script), on every load.
    std::vector<std::string> initialization_scripts;
    // Shown instead of WebKit's error text when a page's server cannot be reached; its Retry
    // button, and the reload keys while it shows, load the address that failed.
    std::optional<OfflinePage> offline_page;
    // What a retry loads when the first page failed before anything was shown, for a first
    // page that must not be loaded a second time (an address carrying a one-time ticket).
    std::optional<std::string> first_page_retry;
    // F5 and Ctrl+R reload the page, Shift+F5 and Ctrl+Shift+R past the cache.
    bool reload_keys = false;
};

struct WindowEvent {
    enum class Kind { Focused };
    Kind kind = Kind::Focused;
    bool focused = false; // for Focused: gained (true) or lost (false)
};

// Called on the GUI thread.
using WindowEventHandler = std::function<void(const WindowEvent&)>;

// The error texts of window operations.
inline constexpr std::string_view window_closed_text = "window closed";
inline constexpr std::string_view event_loop_ended_text = "event loop ended";

struct WindowState;

// A handle to one window and its web view. Copyable; every operation may be called from any
// thread: on the GUI thread it runs at once, from another thread it runs on the GUI thread and
// the caller waits for it, except the queue_* operations, which do not wait. Operations on a
// closed window, or once the event loop has ended, fail with a text.
class Window {
public:
    explicit Window(std::shared_ptr<WindowState> state);

    // The window's label, which is also its web view's label.
    const std::string& label() const;
    bool is_closed() const;

    std::expected<void, std::string> show();
    // Brings the window to the front with keyboard focus.
    std::expected<void, std::string> set_focus();
    std::expected<void, std::string> set_decorations(bool decorated);
    std::expected<void, std::string> maximize();
    std::expected<void, std::string> unmaximize();
    std::expected<void, std::string> set_fullscreen(bool fullscreen);
    std::expected<void, std::string> set_inner_size(LogicalSize size);
    // Centers the window on its monitor's work area.
    std::expected<void, std::string> center();
    std::expected<void, std::string> close();

    std::expected<std::string, std::string> current_url();
    std::expected<void, std::string> navigate(std::string_view address);
    // Every kind of website data WebKit keeps, of all time. Off the GUI thread the caller waits
    // until the data is gone; on it the clearing is started and finishes in the event loop.
    std::expected<void, std::string> clear_all_browsing_data();

    // Queued to the GUI thread without waiting; fail only when the request cannot be delivered.
    std::expected<void, std::string> queue_clear_all_browsing_data();
    std::expected<void, std::string> queue_navigate(std::string_view address);

    // Runs `action` with the underlying web view on the GUI thread (at once when called there).
    std::expected<void, std::string> with_webview(std::function<void(WebKitWebView*)> action);

    std::expected<void, std::string> on_window_event(WindowEventHandler handler);

    bool operator==(const Window& other) const { return state_ == other.state_; }

    const std::shared_ptr<WindowState>& state() const { return state_; }

private:
    std::shared_ptr<WindowState> state_;
};

} // namespace qovra::framework
