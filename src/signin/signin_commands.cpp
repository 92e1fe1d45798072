#include "signin/signin_commands.h"

#include "framework/call_support.h"
#include "qovra/build_config.h"
#include "qovra/signin/directory.h"
#include "qovra/signin/marker.h"
#include "qovra/signin/store.h"
#include "signin/own_page.h"
#include "signin/signin_log.h"
#include "signin/signin_switch.h"
#include "url/url.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

namespace qovra::signin_shell {

// The shared sign-in library this glue drives.
using namespace qovra::signin;
namespace {

using framework::Call;
using framework::Task;
using nlohmann::json;

// The awaitable that runs a worker on a blocking thread of its own and resumes the waiting task
// on a runtime thread. A worker that ends without a result (it threw) gives nothing. Callers
// keep it in a named local before awaiting it: with g++ 12, a capturing lambda passed as a
// temporary inside a co_await expression corrupted the heap.
template <class Worker>
auto worker_on_pool(framework::AsyncRuntime& runtime, Worker worker) {
    return runtime.blocking([worker = std::move(worker)]() mutable -> std::optional<WorkerResult> {
        try {
            return worker();
        } catch (...) {
            return std::nullopt;
        }
    });
}

void answer(Call& call, const std::optional<WorkerResult>& outcome) {
    if (!outcome)
        call.reject(worker_failed);
    else
        framework::answer(call, *outcome);
}

// The calling window when it is the own page; otherwise the call has been rejected.
std::optional<framework::Window> own_page_window(Call& call) {
    auto window = call.calling_window();
    if (!window) {
        call.reject(window.error());
        return std::nullopt;
    }
    if (!is_own_panel_page(call, *window)) {
        call.reject(not_own_page);
        return std::nullopt;
    }
    return std::move(*window);
}

// Mint and share: the arguments in order, the own page, the switch, then the worker.
template <class Worker>
Task<void> write_record_command(Call call, std::string_view key, Worker worker) {
    auto window = call.calling_window();
    if (!window) {
        call.reject(window.error());
        co_return;
    }
    auto argument = call.args().string(key);
    if (!argument) {
        call.reject(argument.error());
        co_return;
    }
    if (!is_own_panel_page(call, *window)) {
        call.reject(not_own_page);
        co_return;
    }
    if (!shared_signin_enabled()) {
        call.resolve(json(false));
        co_return;
    }
    auto job = [dir = signin_dir(), value = std::move(*argument), worker]() mutable {
        return worker(std::move(dir), std::move(value));
    };
    auto pending = worker_on_pool(call.app().runtime(), std::move(job));
    const std::optional<WorkerResult> outcome = co_await pending;
    answer(call, outcome);
}

} // namespace

Task<WorkerResult> forget_shared(framework::AsyncRuntime& runtime) {
    if (!shared_signin_enabled())
        co_return false;
    auto job = [dir = signin_dir()] {
        return forget_shared_record(dir);
    };
    auto pending = worker_on_pool(runtime, std::move(job));
    const std::optional<WorkerResult> outcome = co_await pending;
    if (!outcome)
        co_return std::unexpected(std::string(worker_failed));
    co_return *outcome;
}

void qovra_signin_state(Call& call) {
    if (!own_page_window(call))
        return;
    bool signed_in = false;
    if (shared_signin_enabled()) {
        const SigninStore store = make_signin_store(signin_dir());
        const auto loaded = load_shared_record(store);
        signed_in = loaded && loaded->has_value();
    }
    call.resolve(json::object({{"signed_in", signed_in}}));
}

Task<void> qovra_signin_mint(Call call) {
    return write_record_command(std::move(call), "access", mint_shared_record);
}

Task<void> qovra_signin_share(Call call) {
    return write_record_command(std::move(call), "ticket", adopt_shared_record);
}

Task<void> qovra_signin_forget(Call call) {
    auto pending = forget_shared(call.app().runtime());
    const WorkerResult outcome = co_await std::move(pending);
    framework::answer(call, outcome);
}

Task<void> qovra_signin_forget_here(Call call) {
    auto window = own_page_window(call);
    if (!window)
        co_return;
    auto pending = forget_shared(call.app().runtime());
    const WorkerResult outcome = co_await std::move(pending);
    if (!outcome) {
        call.reject(outcome.error());
        co_return;
    }
    // This program answers its own sign-out here; the watch must not answer it again.
    last_signed_out_at.exchange(read_signed_out_at(signin_dir()));
    log_signin("forget: this app clears its cookies now");
    (void)window->clear_all_browsing_data();
    if (const auto panel = url::parse(build::panel_address))
        (void)window->navigate(panel->href());
    call.resolve(json(*outcome));
}

void dispatch_signin_forget_here(Call&& call) {
    framework::start_task(std::move(call), qovra_signin_forget_here);
}

void dispatch_signin_forget(Call&& call) {
    framework::start_task(std::move(call), qovra_signin_forget);
}

void dispatch_signin_share(Call&& call) {
    framework::start_task(std::move(call), qovra_signin_share);
}

void dispatch_signin_mint(Call&& call) {
    framework::start_task(std::move(call), qovra_signin_mint);
}

bool dispatch_signin_command(Call&& call) {
    const std::string_view name = call.command();
    if (name == "qovra_signin_state")
        qovra_signin_state(call);
    else if (name == "qovra_signin_mint")
        dispatch_signin_mint(std::move(call));
    else if (name == "qovra_signin_share")
        dispatch_signin_share(std::move(call));
    else if (name == "qovra_signin_forget")
        dispatch_signin_forget(std::move(call));
    else if (name == "qovra_signin_forget_here")
        dispatch_signin_forget_here(std::move(call));
    else
        return false;
    return true;
}

} // namespace qovra::signin_shell
