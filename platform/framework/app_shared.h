// The application's shared insides, behind the Application and Window handles.
#pragma once

#include "framework/application.h"
#include "framework/context.h"
#include "framework/core/access_cache.h"
#include "framework/core/async_runtime.h"
#include "framework/core/events.h"
#include "framework/core/state_registry.h"
#include "framework/gui_thread.h"
#include "framework/window.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

typedef struct _GMainLoop GMainLoop;
typedef struct _GtkWidget GtkWidget;

namespace qovra::framework {

struct WindowState {
    std::string label;
    std::weak_ptr<AppShared> app;
    std::shared_ptr<GuiThread> gui;
    std::atomic<bool> closed{false};
    // GUI thread only.
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::vector<WindowEventHandler> event_handlers;
    // GTK reports a window's old size until the window manager has configured the new one, so a
    // center right after a resize works from the size asked for (no smaller than the minimum).
    std::optional<std::pair<int, int>> requested_size;
    std::pair<int, int> min_size{0, 0};
    std::optional<OfflinePage> offline_page;
    std::optional<std::string> first_page_retry;
    bool reload_keys = false;
    // Until the first document of the window commits.
    bool first_load_pending = true;
    // The address that the offline page's Retry loads; never part of the page or its address.
    std::string retry_address;
    // Set while the window itself sends its view to the offline page: no page may go there.
    bool offline_load_expected = false;
};

// Page handler ids of the event listeners, keyed by listener id, per window.
class ListenerHandlers {
public:
    void add(const std::string& window, ListenerId id, std::uint64_t handler);
    std::optional<std::uint64_t> find(const std::string& window, ListenerId id) const;
    void remove(const std::string& window, ListenerId id);
    void remove_window(const std::string& window);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::map<ListenerId, std::uint64_t>> handlers_;
};

struct AppShared {
    Context context;
    // The access rule's answers for the context's table, per origin, window and key.
    AccessDecisionCache access_decisions;
    CommandHandler handler;
    SetupHook setup;
    std::map<std::string, CommandSet> command_sets;
    StateRegistry state;
    std::unique_ptr<AsyncRuntime> runtime;
    std::shared_ptr<GuiThread> gui = std::make_shared<GuiThread>();
    EventRegistry events;
    ListenerHandlers listener_handlers;

    mutable std::mutex windows_mutex;
    std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows;
    bool had_window = false;

    GMainLoop* loop = nullptr;
    std::atomic<bool> ran{false};
    std::atomic<bool> loop_ended{false};
    std::atomic<int> exit_code{0};
};

} // namespace qovra::framework
