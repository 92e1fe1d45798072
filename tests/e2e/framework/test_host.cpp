/*
 * Runs a small framework application for a test and returns what its pages sent back. run_host()
 * builds the application on the calling thread, polls an end condition from a GLib timer, and may
 * run a test's driver function on a second thread beside the loop. Page calls pass the access
 * table and reach handle(), which answers them and puts test_report bodies into a Reports object
 * shared by handler, timer and driver. The blocking commands meet at one gate for the whole
 * process, whose counts carry over from run to run until reset_gate() is called.
 */
#include "test_host.h"

#include "framework/core/access.h"
#include "qovra/build_config.h"
#include "url/url.h"

#include <atomic>
#include <condition_variable>
#include <glib.h>
#include <thread>

namespace qovra::test {

using namespace framework;

// Locks because the command handler adds while the GUI-thread timer and the driver thread read.
void Reports::add(nlohmann::json report) {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
}

// Returns a copy made under the lock, so the caller can walk it while more reports arrive.
std::vector<nlohmann::json> Reports::all() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

std::vector<nlohmann::json> Reports::tagged(std::string_view tag) const {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> found;
    for (const auto& report : reports_) {
        // A page may send a body of any JSON type, and value() throws on anything but an object,
        // so the type test has to come first.
        if (report.is_object() && report.value("tag", std::string()) == tag)
            found.push_back(report);
    }
    return found;
}

namespace {

// The platform origin, any path: scheme, host and port must all agree.
class OriginMatcher final : public UrlMatcher {
public:
    explicit OriginMatcher(std::string origin) : origin_(std::move(origin)) {}
    // A plain string comparison: origin_ must be spelled exactly as url::Url::origin() spells it,
    // and a subdomain of the same host does not match.
    bool matches(const url::Url& address) const override { return address.origin() == origin_; }

private:
    std::string origin_;
};

// The windows are the same for every grant, so local and remote grants differ only in the context
// passed in. Test windows need the label main or one that begins with test-.
CapabilityGrant grant(GrantContext context) {
    CapabilityGrant grant{std::move(context), {}, {}, std::nullopt};
    grant.window_patterns.emplace_back("main");
    grant.window_patterns.emplace_back("test-*");
    return grant;
}

// The mutex guards all the fields. waiting counts arrivals and does not go down when a call
// leaves, so 3 calls that came and went read as waiting 3, passed 3. One condition variable serves
// both sides, the calls waiting for open and the opener waiting for arrivals, so notify_all() is
// needed.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    int passed = 0;
};

// A function-local static: built on first use, even if several threads arrive together, and shared
// by every application in the process.
Gate& gate() {
    static Gate the_gate;
    return the_gate;
}

// Waits for the gate on a blocking thread; the task holds no worker meanwhile.
Task<void> blocking_command(Call call) {
    // The coroutine owns call by value, so it is still there to be resolved after the suspension.
    co_await call.app().runtime().blocking([] {
        Gate& g = gate();
        std::unique_lock lock(g.mutex);
        // Counted and announced before the wait, because test_open_gate may be sleeping until this
        // number is reached. The wait releases the mutex and lasts at most 15 s; after that the
        // call passes through a closed gate, still adds to passed and still resolves "done".
        ++g.waiting;
        g.changed.notify_all();
        g.changed.wait_for(lock, std::chrono::seconds(15), [&] { return g.open; });
        ++g.passed;
    });
    call.resolve("done");
}

// Stops at the first argument that cannot be read and puts its text into error. The caller must
// test error, not the returned value, which is null in that case.
nlohmann::json text_command_value(const Call& call, std::string& error) {
    const CallArgs& args = call.args();
    auto text = args.string("text");
    if (!text) {
        error = text.error();
        return nullptr;
    }
    // Two layers: the outer one fails when the argument is unreadable, the inner one is empty when
    // it was not given. Only the first is an error.
    auto note = args.optional_string("note");
    if (!note) {
        error = note.error();
        return nullptr;
    }
    auto count = args.number("count");
    if (!count) {
        error = count.error();
        return nullptr;
    }
    auto size = args.optional_u64("size");
    if (!size) {
        error = size.error();
        return nullptr;
    }
    nlohmann::json value = {{"text", *text}, {"count", *count}};
    // The first * opens the expected, the second the optional. An argument that was not given
    // comes back as null instead of being left out, so the page sees the same four keys each time.
    value["note"] = note->has_value() ? nlohmann::json(**note) : nlohmann::json(nullptr);
    value["size"] = size->has_value() ? nlohmann::json(**size) : nlohmann::json(nullptr);
    return value;
}

// Returns true once the call has been taken, even if it was rejected, and false to decline it
// untouched. name refers into call, so it must not be read after a branch has moved call away.
bool handle(Call&& call, Reports& reports) {
    const std::string& name = call.command();
    if (name == "test_report") {
        // A body that is not JSON is not stored, yet the call still resolves.
        if (const auto* body = std::get_if<nlohmann::json>(&call.args().body()))
            reports.add(*body);
        call.resolve(nullptr);
    } else if (name == "test_echo") {
        if (const auto* bytes = call.args().bytes())
            call.resolve(bytes->size());
        else
            call.resolve(std::get<nlohmann::json>(call.args().body()));
    } else if (name == "test_text") {
        std::string error;
        nlohmann::json value = text_command_value(call, error);
        if (!error.empty())
            call.reject(error);
        else
            call.resolve(std::move(value));
    } else if (name == "test_whoami") {
        bool local = !call.grants().empty() && call.grants().front().context.is_local();
        call.resolve(local ? "local" : "remote");
    } else if (name == "test_blocking") {
        // Fetched first, since the next line moves call into the task.
        AsyncRuntime& runtime = call.app().runtime();
        runtime.spawn(blocking_command(std::move(call)));
    } else if (name == "test_open_gate") {
        AsyncRuntime& runtime = call.app().runtime();
        // Runs on a worker: it can only start while the blocking calls leave a worker free.
        runtime.spawn([call = std::move(call)]() mutable {
            // An unreadable or absent number counts as 0, which opens the gate without waiting.
            auto wanted = call.args().optional_integer<int>("waiting");
            Gate& g = gate();
            int seen = 0;
            {
                std::unique_lock lock(g.mutex);
                // After 10 s the gate opens anyway, and seen tells the test how many had come:
                // with waiting 4 and only 2 arrivals it resolves with 2.
                g.changed.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return g.waiting >= wanted.value_or(0).value_or(0); });
                seen = g.waiting;
                g.open = true;
            }
            // Notified after the lock is released, so that the woken threads can take the mutex at
            // once.
            g.changed.notify_all();
            call.resolve(seen);
        });
    } else if (name == "test_emit") {
        auto event = call.args().string("event");
        if (!event) {
            call.reject(event.error());
            return true;
        }
        nlohmann::json payload;
        if (const auto* body = std::get_if<nlohmann::json>(&call.args().body()))
            payload = body->value("payload", nlohmann::json());
        auto sent = call.app().emit(*event, payload);
        if (!sent)
            call.reject(sent.error());
        else
            call.resolve(nullptr);
    } else if (name == "test_open_window") {
        // From a worker thread, as the program's window commands do.
        AsyncRuntime& runtime = call.app().runtime();
        runtime.spawn([call = std::move(call)]() mutable {
            auto label = call.args().string("label");
            auto path = call.args().string("path");
            if (!label || !path) {
                call.reject(!label ? label.error() : path.error());
                return;
            }
            WindowConfig config;
            config.label = *label;
            config.first_page = PageAddress::app(*path);
            config.title = *label;
            config.inner_size = {300, 200};
            auto window = call.app().build_window(config);
            if (!window) {
                call.reject(window.error());
                return;
            }
            auto focused = window->set_focus();
            if (!focused) {
                call.reject(focused.error());
                return;
            }
            call.resolve(window->label());
        });
    } else if (name == "test_dropped") {
        // Moved into a local that is destroyed at the end of this branch, so the call dies without
        // an answer while the handler still claims it.
        Call taken = std::move(call);
    } else {
        return false;
    }
    return true;
}

} // namespace

AccessTable test_access_table() {
    AccessTable table;
    table.own_manifest = true;
    const char* keys[] = {"test_report",         "test_echo",
                          "test_text",           "test_whoami",
                          "test_blocking",       "test_open_gate",
                          "test_emit",           "test_unhandled",
                          "test_dropped",        "test_open_window",
                          "plugin:event|listen", "plugin:event|unlisten",
                          "plugin:event|emit",   "plugin:event|emit_to",
                          "plugin:nosuch|thing"};
    std::string origin(build::platform_origin);
    auto matcher = std::make_shared<OriginMatcher>(origin);
    for (const char* key : keys) {
        // Each key gets a local grant and one for the platform origin. A new command in handle()
        // has to be listed above to be granted; one matcher object is shared by all the remote
        // grants.
        auto& grants = table.allowed[key];
        grants.push_back(grant(GrantContext::local()));
        grants.push_back(grant(GrantContext::remote(matcher, origin)));
    }
    return table;
}

// Reads both counts under one lock, so they belong to the same moment.
GateCounts gate_counts() {
    Gate& g = gate();
    std::lock_guard lock(g.mutex);
    return {g.waiting, g.passed};
}

// Call it before a test uses the gate, with no call still waiting there: closing the gate again
// would make that call wait on, and it would add to passed after the reset.
void reset_gate() {
    Gate& g = gate();
    std::lock_guard lock(g.mutex);
    g.open = false;
    g.waiting = 0;
    g.passed = 0;
}

// The helpers go into the head so that scripts in the body can use them at once. The body is
// inserted as markup, without escaping.
Asset html_asset(std::string body) {
    std::string page = "<!doctype html><html><head><meta charset=utf-8><script>" +
                       std::string(page_helpers) + "</script></head><body>" + body +
                       "</body></html>";
    return Asset{std::vector<std::uint8_t>(page.begin(), page.end()), "text/html"};
}

const char* const page_helpers = R"js(
function report(tag, value) {
  return window.__QOVRA_NATIVE__.invoke('test_report', { tag: tag, value: value });
}
function call(command, args) {
  return window.__QOVRA_NATIVE__.invoke(command, args).then(
    function (value) { return { ok: true, value: value }; },
    function (error) { return { ok: false, error: error }; });
}
)js";

// The end condition is options.done if set, otherwise the return of the driver. With neither, the
// run lasts until the loop ends by itself or the timeout strikes.
HostResult run_host(HostOptions options) {
    auto reports = std::make_shared<Reports>();
    Context context;
    context.identity = {"qovra-framework-test", "1.0.0", "io.qovra.test.framework"};
    context.assets = std::move(options.assets);
    context.default_window_icon = options.icon;
    context.access_table = test_access_table();

    ApplicationBuilder builder;
    builder.worker_threads(options.worker_threads);
    builder.invoke_handler([reports](Call&& call) { return handle(std::move(call), *reports); });
    auto setup = options.setup;
    builder.setup([setup](Application& app) -> std::expected<void, std::string> {
        return setup ? setup(app) : std::expected<void, std::string>{};
    });
    HostResult result;
    auto app = builder.build(std::move(context));
    if (!app) {
        result.error = app.error();
        return result;
    }

    // The checks run on the GUI thread, so the exit request always finds the loop running.
    struct Watch {
        // Lives on the stack of run_host(), so the timer and the driver must both be finished
        // before it returns. driver_done is atomic because the driver sets it while the GUI thread
        // polls it; timed_out is written by the timer and read on the same thread after the loop.
        HostOptions* options;
        std::shared_ptr<Reports> reports;
        Application app;
        std::chrono::steady_clock::time_point deadline;
        std::atomic<bool> driver_done{false};
        bool timed_out = false;
    };
    Watch watch{&options, reports, *app, std::chrono::steady_clock::now() + options.timeout};
    guint source = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto& w = *static_cast<Watch*>(data);
            bool done = w.options->done ? w.options->done(*w.reports)
                                        : (w.options->driver && w.driver_done);
            // The condition is checked before the deadline, so a run that finishes on the last
            // tick does not count as timed out. A timeout also exits with code 0, so timed_out is
            // what tells them apart.
            if (!done && std::chrono::steady_clock::now() > w.deadline) {
                w.timed_out = true;
                done = true;
            }
            if (done) {
                w.app.exit(0);
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        &watch);
    std::thread driver;
    if (options.driver) {
        driver = std::thread([&] {
            options.driver(watch.app, *reports);
            watch.driver_done = true;
        });
    }
    auto code = app->run();
    // If the loop ended by itself, the timer is still registered and points at watch. If the
    // callback has already removed itself, this finds nothing and does no harm, which is why it is
    // used instead of the source id.
    g_source_remove_by_user_data(&watch);
    (void)source;
    // The loop is over but the driver may still be working, after a timeout for example, so a
    // driver must bound its waits. The reports are copied after the join and include all that it
    // saw.
    if (driver.joinable())
        driver.join();
    result.timed_out = watch.timed_out;
    if (!code)
        result.error = code.error();
    else
        result.exit_code = *code;
    result.reports = reports->all();
    return result;
}

} // namespace qovra::test
