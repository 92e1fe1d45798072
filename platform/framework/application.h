// The application: its builder, its handle, its windows, state, events and task runtime.
#pragma once

#include "framework/context.h"
#include "framework/core/async_runtime.h"
#include "framework/core/state_registry.h"
#include "framework/window.h"

#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qovra::framework {

class Application;
class Call;

// The program's own commands: returns false, having answered nothing, for a name it does not
// handle; the framework then rejects the call with "Command {} not found".
using CommandHandler = std::function<bool(Call&&)>;

// Runs once on the GUI thread after assembly and before any window exists; an error ends run().
using SetupHook = std::function<std::expected<void, std::string>(Application&)>;

// A built-in command set, reached by the keys `plugin:<name>|<command>`. The handler gets the
// command part of the key; returning false rejects the call with "Command {} not found".
struct CommandSet {
    std::string name;
    std::function<bool(std::string_view command, Call&&)> handler;
};

struct AppShared;

// A handle to the running application. Copyable; usable from any thread.
class Application {
public:
    explicit Application(std::shared_ptr<AppShared> shared);

    // Runs the setup hook, then the event loop on the calling (GUI) thread until the last
    // window closes or exit() is asked for; returns the exit code.
    std::expected<int, std::string> run();

    // Ends the event loop with `code`. From any thread; when the loop has already ended, cleans
    // up and ends the process with `code`.
    void exit(int code) const;
    // Asks the event loop to end with `code`, from any thread; false when the loop has already
    // ended, so nothing will end the process on this request's behalf.
    bool request_exit(int code) const;
    // Waits for the async runtime's work and joins its threads. Only from a thread of neither
    // the runtime nor the GUI, once the loop has ended.
    void shut_down_runtime() const;

    // Builds a window; from any thread (the work is done on the GUI thread).
    std::expected<Window, std::string> build_window(WindowConfig config) const;
    std::optional<Window> window(std::string_view label) const;
    std::vector<Window> windows() const;

    // Managed state: a second value of a type already managed is dropped (the first stays).
    template <class T>
    bool manage(T value) const {
        return state_registry().manage(std::move(value));
    }
    template <class T>
    std::expected<T*, std::string> state() const {
        return state_registry().try_state<T>();
    }

    // Sends an event to every listener of the application (all windows). `payload_json` is a
    // JSON text sent as written, so hand-written key order is kept.
    std::expected<void, std::string> emit(std::string_view event,
                                          std::string_view payload_json) const;
    std::expected<void, std::string> emit(std::string_view event,
                                          const nlohmann::json& payload) const;
    // Only to the listeners in the window labelled `label`.
    std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                             std::string_view payload_json) const;

    AsyncRuntime& runtime() const;
    const Context& context() const;

    const std::shared_ptr<AppShared>& shared() const { return shared_; }

private:
    StateRegistry& state_registry() const;
    std::shared_ptr<AppShared> shared_;
};

// Collects the parts of an application. Creating it and registering with it start no thread.
class ApplicationBuilder {
public:
    ApplicationBuilder();
    ~ApplicationBuilder();
    ApplicationBuilder(ApplicationBuilder&&) noexcept;
    ApplicationBuilder& operator=(ApplicationBuilder&&) noexcept;

    ApplicationBuilder& invoke_handler(CommandHandler handler);
    ApplicationBuilder& setup(SetupHook hook);
    // A second set of the same name replaces nothing: the first stays.
    ApplicationBuilder& command_set(CommandSet set);
    template <class T>
    ApplicationBuilder& manage(T value) {
        state_registry().manage(std::move(value));
        return *this;
    }
    // Worker threads of the task runtime; 0 (the default) means one per hardware thread.
    ApplicationBuilder& worker_threads(std::size_t count);

    // Initialises GTK on the calling (main) thread without an application id, registers the
    // built-in event command set and returns the application. Fails when there is no display.
    std::expected<Application, std::string> build(Context context);

private:
    StateRegistry& state_registry();
    std::unique_ptr<struct BuilderParts> parts_;
};

} // namespace qovra::framework
