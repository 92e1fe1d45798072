/*
 * Builds the application, runs its GTK main loop and takes it down again. The builder fills one
 * AppShared, which build completes and hands to the Application, so both work on the same state.
 * run then goes through the setup hook, the loop and clean_up, once per application. Window
 * creation and exit requests go through the GUI thread's queue, while the map of windows is
 * guarded by `windows_mutex`.
 */
#include "framework/application.h"

#include "base/glib_ref.h"
#include "framework/app_shared.h"
#include "framework/call.h"
#include "framework/event_delivery.h"
#include "framework/window_builder.h"

#include <cstdlib>
#include <gtk/gtk.h>

namespace qovra::framework {

struct BuilderParts {
    std::shared_ptr<AppShared> shared = std::make_shared<AppShared>();
    std::vector<CommandSet> command_sets;
    std::size_t worker_threads = 0;
    bool built = false;
};

namespace {

void set_default_icon(const std::optional<RgbaIcon>& icon) {
    // Pixel data of the wrong length is ignored, because GTK would read height rows of width * 4
    // bytes from it: a 32 x 32 icon needs 4096. The cast comes first so that the product is
    // computed in size_t and not in int.
    if (!icon || icon->width <= 0 || icon->height <= 0 ||
        icon->rgba.size() != static_cast<std::size_t>(icon->width) * icon->height * 4)
        return;
    // g_bytes_new copies the pixels and the pixbuf holds its own reference to that copy, so the
    // icon does not depend on the context's memory.
    auto bytes = base::GRef<GBytes>::adopt(g_bytes_new(icon->rgba.data(), icon->rgba.size()));
    auto pixbuf = base::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height, icon->width * 4));
    gtk_window_set_default_icon(pixbuf.get());
}

// After the loop: no more GUI work, no window left, every task finished.
void clean_up(AppShared& app) {
    // Set before the queue shuts down: request_exit reads it after a refused post, and would
    // otherwise report an exit that no loop will carry out.
    app.loop_ended = true;
    app.gui->shut_down();
    std::vector<std::shared_ptr<WindowState>> remaining;
    {
        // The windows are copied under the lock and destroyed outside it. Destroying a widget runs
        // its signal handlers at once, and one that locked this mutex would deadlock. The copies
        // also keep each state alive if its map entry is erased meanwhile.
        std::lock_guard lock(app.windows_mutex);
        for (auto& [label, state] : app.windows)
            remaining.push_back(state);
    }
    for (auto& state : remaining) {
        if (state->window != nullptr)
            gtk_widget_destroy(state->window);
    }
    if (app.runtime && !app.runtime->on_worker_thread())
        app.runtime->shutdown();
    // Let the destroyed windows finish tearing down; bounded, as web views may keep timers.
    for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

} // namespace

// --- ApplicationBuilder -------------------------------------------------------------------

ApplicationBuilder::ApplicationBuilder() : parts_(std::make_unique<BuilderParts>()) {}
// Defined here because the unique_ptr to BuilderParts needs the complete type to delete it.
ApplicationBuilder::~ApplicationBuilder() = default;
ApplicationBuilder::ApplicationBuilder(ApplicationBuilder&&) noexcept = default;
ApplicationBuilder& ApplicationBuilder::operator=(ApplicationBuilder&&) noexcept = default;

ApplicationBuilder& ApplicationBuilder::invoke_handler(CommandHandler handler) {
    parts_->shared->handler = std::move(handler);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupHook hook) {
    parts_->shared->setup = std::move(hook);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::command_set(CommandSet set) {
    parts_->command_sets.push_back(std::move(set));
    return *this;
}

ApplicationBuilder& ApplicationBuilder::worker_threads(std::size_t count) {
    parts_->worker_threads = count;
    return *this;
}

// The same registry that the built Application returns, so state added before build is there
// afterwards.
StateRegistry& ApplicationBuilder::state_registry() {
    return parts_->shared->state;
}

std::expected<Application, std::string> ApplicationBuilder::build(Context context) {
    if (parts_->built)
        return std::unexpected(std::string("the application was built already"));
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(std::string("cannot initialise GTK: no display"));
    // Set after the GTK check, so a build that failed for want of a display can be tried again.
    parts_->built = true;
    auto& shared = parts_->shared;
    shared->context = std::move(context);
    CommandSet events = event_command_set();
    shared->command_sets.emplace(events.name, std::move(events));
    // emplace keeps an entry that exists already. The event set went in first, so a registered set
    // of the same name is dropped without an error; of two registered sets with one name, the
    // earlier stays.
    for (auto& set : parts_->command_sets)
        shared->command_sets.emplace(set.name, std::move(set));
    shared->runtime = std::make_unique<AsyncRuntime>(parts_->worker_threads);
    shared->gui->attach();
    shared->loop = g_main_loop_new(nullptr, FALSE);
    set_default_icon(shared->context.default_window_icon);
    return Application(shared);
}

// --- Application --------------------------------------------------------------------------

Application::Application(std::shared_ptr<AppShared> shared) : shared_(std::move(shared)) {}

std::expected<int, std::string> Application::run() {
    AppShared& app = *shared_;
    if (!app.gui->is_current())
        return std::unexpected(std::string("run() must be called on the GUI thread"));
    // The exchange reads and sets the flag in one step, so one call at most gets past it. It
    // follows the thread check so that a call from the wrong thread does not use up the single
    // run.
    if (app.ran.exchange(true))
        return std::unexpected(std::string("the application ran already"));
    if (app.setup) {
        auto ready = app.setup(*this);
        if (!ready) {
            // The hook may have opened windows or started tasks before it failed, so this path
            // cleans up as well.
            clean_up(app);
            return std::unexpected(std::move(ready.error()));
        }
    }
    g_main_loop_run(app.loop);
    clean_up(app);
    // Leaves `app.loop` null, which is what the callback in request_exit tests before it quits the
    // loop.
    g_main_loop_unref(std::exchange(app.loop, nullptr));
    return app.exit_code.load();
}

bool Application::request_exit(int code) const {
    AppShared& app = *shared_;
    // Stored before the quit is posted, so run finds it when the loop ends. With several requests
    // the last code stored wins.
    app.exit_code = code;
    // Through the GUI queue, so a request made before the loop runs still ends it.
    auto shared = shared_;
    const bool posted = app.gui->post([shared](bool ran) {
        if (ran && shared->loop != nullptr)
            g_main_loop_quit(shared->loop);
    });
    // False means that the queue refused the request and the loop has ended, so nothing is left to
    // carry it out.
    return posted || !app.loop_ended;
}

void Application::shut_down_runtime() const {
    AppShared& app = *shared_;
    if (app.runtime && !app.runtime->on_worker_thread() && !app.gui->is_current())
        app.runtime->shutdown();
}

void Application::exit(int code) const {
    // An accepted request makes this function return, and the code reaches the caller of run. The
    // process is ended here in the other case alone, after the runtime has had its chance to shut
    // down.
    if (!request_exit(code)) {
        shut_down_runtime();
        std::exit(code);
    }
}

std::expected<Window, std::string> Application::build_window(WindowConfig config) const {
    auto shared = shared_;
    // The window's GTK fields belong to the GUI thread, so the work is handed to it. The lambda is
    // mutable because it moves the captured config out again.
    return shared->gui->call<Window>(
        [shared, config = std::move(config)]() mutable {
            return build_window_now(shared, std::move(config));
        },
        event_loop_ended_text);
}

std::optional<Window> Application::window(std::string_view label) const {
    std::lock_guard lock(shared_->windows_mutex);
    auto found = shared_->windows.find(label);
    if (found == shared_->windows.end())
        return std::nullopt;
    return Window(found->second);
}

std::vector<Window> Application::windows() const {
    std::lock_guard lock(shared_->windows_mutex);
    std::vector<Window> all;
    for (const auto& [label, state] : shared_->windows)
        all.emplace_back(state);
    return all;
}

std::expected<void, std::string> Application::emit(std::string_view event,
                                                   std::string_view payload_json) const {
    return deliver_event(*shared_, event, payload_json, std::nullopt);
}

std::expected<void, std::string> Application::emit(std::string_view event,
                                                   const nlohmann::json& payload) const {
    // Compact output. With the `replace` handler, ill-formed UTF-8 in a string becomes U+FFFD; the
    // default handler would throw.
    return deliver_event(*shared_, event,
                         payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         std::nullopt);
}

std::expected<void, std::string> Application::emit_to(std::string_view label,
                                                      std::string_view event,
                                                      std::string_view payload_json) const {
    // The label limits the delivery to one target, where the emit overloads pass nullopt.
    return deliver_event(*shared_, event, payload_json, label);
}

AsyncRuntime& Application::runtime() const {
    return *shared_->runtime;
}

const Context& Application::context() const {
    return shared_->context;
}

StateRegistry& Application::state_registry() const {
    return shared_->state;
}

} // namespace qovra::framework
