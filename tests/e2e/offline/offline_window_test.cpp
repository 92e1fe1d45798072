// The main window when its server cannot be reached, with the program's own parts (context,
// access table, dispatcher) around it in the test process: which failures bring the offline
// page, what the page says and may do, how Retry and the reload keys bring the page back, and
// that a failed hand-off is retried from the start address without ever showing its ticket.
#include "fault_server.h"
#include "framework/app_shared.h"
#include "framework/application.h"
#include "framework/command_sets/builtin_sets.h"
#include "harness/harness.h"
#include "main/commands/dispatch_command.h"
#include "main/startup/setup_shell.h"
#include "main/startup/window_title.h"
#include "manifest/app_context.h"
#include "qovra/build_config.h"

#include <algorithm>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <thread>
#include <webkit2/webkit2.h>

namespace qovra::offline_test {
namespace {

using framework::Window;
using nlohmann::json;
using namespace std::chrono_literals;

// The https addresses in these tests carry this name, apart from the one whose name lookup must
// fail; the cases differ by port, path or server behaviour.
const std::string host(build::panel_host);
// Compared as a whole string with what the window gives as its address, so a difference of one
// trailing slash would count as another page.
const std::string offline_page(framework::offline_page_address);

// `path` must bring its leading slash: port 4441 and "/x" give the host followed by ":4441/x". Not
// meant for 443, since a page's href drops the default port and would no longer equal the string
// built here.
std::string on_port(int port, const std::string& path) {
    return "https://" + host + ":" + std::to_string(port) + path;
}

// Reports where it is and how it was asked for.
const std::string report_page = R"(<!doctype html><meta charset=utf-8><script>
fetch('/__report', { method: 'POST', body: JSON.stringify({ href: location.href }) });
</script>page)";

// The program's parts around a keeper window that holds the loop open; `drive` runs on a
// thread of its own and the loop ends when it returns.
void run_host(const std::function<void(framework::Application&)>& drive) {
    // The ASSERTs in this function return from `run_host` alone. They mark the test as failed, but
    // the caller goes on after the call.
    auto context = manifest::build_app_context(manifest::own_asset_table());
    ASSERT_TRUE(context) << context.error();
    framework::ApplicationBuilder builder;
    builder.invoke_handler(shell::dispatch_command_once);
    framework::register_builtin_command_sets(builder);
    // Declared outside the setup closure, because setup starts the thread and this function joins
    // it after the loop has ended.
    std::thread driver;
    builder.setup([&](framework::Application& app) -> std::expected<void, std::string> {
        framework::WindowConfig keeper;
        keeper.label = "keeper";
        keeper.inner_size = {200, 100};
        // If the keeper cannot be built, the thread is never started, which is why the join below
        // asks first.
        if (auto built = app.build_window(keeper); !built)
            return std::unexpected(built.error());
        // The thread holds its own copy of `app` but only a reference to `drive`, which stays
        // valid because of the join. A failed ASSERT inside `drive` returns from that function
        // alone, so `exit` is still reached and the loop ends. An exception must not leave
        // `drive`: on this thread it would terminate the process.
        driver = std::thread([&drive, app]() mutable {
            drive(app);
            app.exit(0);
        });
        return {};
    });
    auto app = builder.build(std::move(*context));
    ASSERT_TRUE(app) << app.error();
    // Blocks the test's thread with the toolkit's loop until the driver calls `exit`; the test
    // bodies meanwhile run beside it on the driver thread.
    auto code = app->run();
    // The join comes before the check of `code`, since a failed ASSERT returns at once and
    // destroying a thread that is still joinable terminates the process.
    if (driver.joinable())
        driver.join();
    ASSERT_TRUE(code) << code.error();
}

// The main window's own settings (offline page, reload keys, script) under another label.
framework::WindowConfig main_window(const std::string& label, const std::string& start,
                                    const std::string& first,
                                    std::string_view title = shell::title_latin) {
    // `first` is the address loaded first, and `start` the one to fall back on. Most tests pass
    // the same address twice; the hand-off test passes a failing hand-off page as `first` and
    // expects the retry to load `start`.
    auto config = shell::main_window_config(title, start, first, "");
    // Tests that build several windows in one run number their labels, such as "case-0" and
    // "case-1", so that no two windows share one.
    config.label = label;
    config.maximized = false;
    config.inner_size = {640, 480};
    return config;
}

// Runs `body` as an async function in the page and gives its JSON result, or the error.
json evaluate(Window& window, const std::string& body) {
    struct Outcome {
        std::promise<json> done;
    };
    // Shared between this function and the callback. An answer that arrives after the wait below
    // has given up still finds a live promise to set.
    auto outcome = std::make_shared<Outcome>();
    auto future = outcome->done.get_future();
    // The null world name runs the body in the page's own script world, so it sees what the page
    // sees, such as `window.__QOVRA_NATIVE__`. The callback comes from the toolkit's loop, so
    // `evaluate` has to be called from another thread: on the loop's thread the wait below would
    // block the very answer it waits for.
    auto started = window.with_webview([&](WebKitWebView* view) {
        webkit_web_view_call_async_javascript_function(
            view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Takes over the heap-allocated shared pointer passed as user data, so it is
                // released on the error return as well as at the end.
                std::unique_ptr<std::shared_ptr<Outcome>> held(
                    static_cast<std::shared_ptr<Outcome>*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                    WEBKIT_WEB_VIEW(source), result, &error);
                // No value means `error` is set, for instance because the body threw or its
                // promise was rejected.
                if (value == nullptr) {
                    (*held)->done.set_value(json{{"script_error", error->message}});
                    g_error_free(error);
                    return;
                }
                // A result without JSON text, as when the body returns nothing, becomes a JSON
                // null. Parsing is told not to throw, because an exception must not travel through
                // the C code that called this callback.
                char* text = jsc_value_to_json(value, 0);
                (*held)->done.set_value(text != nullptr ? json::parse(text, nullptr, false)
                                                        : json());
                g_free(text);
                g_object_unref(value);
            },
            new std::shared_ptr<Outcome>(outcome));
    });
    // Without a view no callback will come, so the wait is skipped.
    if (!started)
        return json{{"script_error", started.error()}};
    // Failures come back as an object with `script_error`. Callers that compare the result with a
    // string just see it differ, while those expecting an object must look for that key.
    if (future.wait_for(20s) != std::future_status::ready)
        return json{{"script_error", "no answer"}};
    return future.get();
}

// The fallback text equals no address, so `settles_on` keeps polling on it and a failure message
// shows it as it is.
std::string shown(Window& window) {
    return window.current_url().value_or("(closed)");
}

// Starts as true, so a window whose view cannot be reached counts as still loading and never as
// settled.
bool loading(Window& window) {
    bool busy = true;
    (void)window.with_webview(
        [&](WebKitWebView* view) { busy = webkit_web_view_is_loading(view) != FALSE; });
    return busy;
}

// Until the window has finished loading one of `addresses`, and its document is there.
bool settles_on(Window& window, const std::vector<std::string>& addresses,
                std::chrono::milliseconds timeout = 30s) {
    // An address that already matches satisfies this at once, even if a reload was asked for a
    // moment ago. Tests that reload the same address therefore wait for the new page's report
    // first.
    return test::wait_until(
        [&] {
            const std::string now = shown(window);
            // The script runs last, once the load is over and the address is right. If the
            // document goes away in between, `evaluate` gives an error object, which is not
            // "complete", and the next poll tries again.
            if (loading(window) ||
                std::find(addresses.begin(), addresses.end(), now) == addresses.end())
                return false;
            return evaluate(window, "return document.readyState;") == "complete";
        },
        timeout, 50ms);
}

enum class Key { f5, ctrl_r, shift_f5, ctrl_shift_r, ctrl_r_persian_layout, r };

// A key press as the toolkit delivers it to the window.
void press(Window& window, Key key) {
    (void)window.with_webview([key](WebKitWebView* view) {
        // Key events enter at the toplevel window and not at the web view, so a handler on the
        // window gets its turn as it does with real typing.
        GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
        GdkDisplay* display = gtk_widget_get_display(toplevel);
        // The defaults describe a plain F5; each case below changes just what differs from it.
        guint keyval = GDK_KEY_F5;
        guint state = 0;
        guint8 group = 0;
        switch (key) {
        case Key::f5:
            break;
        case Key::shift_f5:
            state = GDK_SHIFT_MASK;
            break;
        case Key::ctrl_r:
            keyval = GDK_KEY_r;
            state = GDK_CONTROL_MASK;
            break;
        case Key::ctrl_shift_r:
            // With Shift held the layout delivers the capital letter, so the symbol changes along
            // with the modifiers.
            keyval = GDK_KEY_R;
            state = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
            break;
        case Key::ctrl_r_persian_layout:
            // The key that is R in the first group is Qaf in a Persian one.
            keyval = GDK_KEY_Arabic_qaf;
            state = GDK_CONTROL_MASK;
            group = 1;
            break;
        case Key::r:
            keyval = GDK_KEY_r;
            break;
        }
        GdkKeymapKey* entries = nullptr;
        gint count = 0;
        guint16 code = 0;
        // Both variants are the same physical key as a plain r, so its hardware code is looked up
        // by that letter. For the Persian case the event then carries the Qaf symbol in group 1
        // together with the code of R, which is what lets a handler recognise the key by its
        // position.
        const guint located =
            key == Key::ctrl_r_persian_layout || key == Key::ctrl_shift_r ? GDK_KEY_r : keyval;
        // When the keymap has no entry for the symbol, `code` stays 0 and `entries` stays null,
        // which `g_free` accepts.
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), located,
                                              &entries, &count) &&
            count > 0)
            code = static_cast<guint16>(entries[0].keycode);
        g_free(entries);
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        // Freeing the event drops a reference to its window, so the event needs one of its own.
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.state = state;
        event->key.hardware_keycode = code;
        event->key.group = group;
        // GDK warns about a key event that holds no device, and GTK asks for the device while
        // delivering it.
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        // Handled before this call returns, but a load it starts goes on afterwards, so callers
        // wait for its effect. No key release follows.
        gtk_main_do_event(event);
        gdk_event_free(event);
    });
}

// ---- which failures bring the offline page

struct Cause {
    const char* name;
    std::string address;
    std::optional<faults::Fault> fault; // what the server on 443 does
    // When false, the window must settle on `address` itself instead of the offline page.
    bool offline;
};

// Each cause gets a window of its own in one shared run. The outcome is checked with EXPECT, so
// one wrong cause does not keep the later ones from being tried.
TEST(OfflinePage, ShowsForAServerThatCannotBeReachedAndForNothingElse) {
    QOVRA_REQUIRE_SANDBOX();
    const auto env = test::sandbox_env();
    // Answers TLS on 8443 with the sandbox's untrusted certificate. The server is reachable, which
    // makes this the counterexample among the causes.
    auto untrusted = test::HttpsServer::start(test::HttpsServer::Options().on_port(8443).with_cert(
        env.untrusted_cert, env.untrusted_key));
    ASSERT_TRUE(untrusted) << untrusted.error();
    auto faulty = faults::FaultServer::start();
    ASSERT_TRUE(faulty) << faulty.error();

    // A cause without a fault leaves the faulty server as the previous one set it, which does not
    // matter, since its address leads elsewhere. Names under `.invalid` are reserved and never
    // resolve.
    const std::vector<Cause> causes = {
        {"refused", on_port(4441, "/x"), std::nullopt, true},
        {"name lookup", "https://nowhere.invalid/x", std::nullopt, true},
        {"reset before TLS", "https://" + host + "/x", faults::Fault::reset_on_accept, true},
        {"reset after the request", "https://" + host + "/x", faults::Fault::reset_after_request,
         true},
        {"no TLS ever answered", "https://" + host + "/x", faults::Fault::silent_after_accept,
         true},
        {"certificate nobody trusts", on_port(8443, "/x"), std::nullopt, false},
    };
    run_host([&](framework::Application& app) {
        int n = 0;
        for (const Cause& cause : causes) {
            SCOPED_TRACE(cause.name);
            // Set before the window is built, because building it starts the load.
            if (cause.fault)
                (*faulty)->set_default(*cause.fault);
            auto window = app.build_window(
                main_window("case-" + std::to_string(n++), cause.address, cause.address));
            ASSERT_TRUE(window) << window.error();
            const std::string expected = cause.offline ? offline_page : cause.address;
            // The limit is twice the usual one: a server that accepts and then stays silent gives
            // no error of its own, so that load ends only when the client gives up.
            EXPECT_TRUE(settles_on(*window, {expected}, 60s)) << shown(*window);
            (void)window->close();
        }
    });
}

TEST(OfflinePage, NotForALoadThatAnotherReplaced) {
    QOVRA_REQUIRE_SANDBOX();
    auto server = test::HttpsServer::start(test::HttpsServer::Options().on_port(8444));
    ASSERT_TRUE(server) << server.error();
    // The head is held back for four seconds, which leaves the first load pending while the window
    // is sent elsewhere.
    ASSERT_TRUE(
        server->set_route("/slow", test::Reply::html(report_page).with_delay_head_ms(4000)));
    ASSERT_TRUE(server->set_route("/other", test::Reply::html(report_page)));
    run_host([&](framework::Application& app) {
        const std::string slow = on_port(8444, "/slow");
        auto window = app.build_window(main_window("main", slow, slow));
        ASSERT_TRUE(window) << window.error();
        // Makes sure the first load has reached the server. Navigating earlier might replace a
        // load that had not begun, and the test would then prove nothing about an interrupted one.
        ASSERT_TRUE(server->wait_for_request("/slow", 10s));
        ASSERT_TRUE(window->navigate(on_port(8444, "/other")));
        ASSERT_TRUE(server->wait_for_reports(1, 20s));
        // The report shows that the second page ran; this shows that the first load's cancellation
        // did not put the offline page over it.
        EXPECT_TRUE(settles_on(*window, {on_port(8444, "/other")})) << shown(*window);
    });
}

// ---- the page itself

TEST(OfflinePage, SpeaksTheWindowsLanguageAndIsNoCallerOfAnything) {
    QOVRA_REQUIRE_SANDBOX();
    // Refused on port 4441. The query value and the port serve as markers, and neither may turn up
    // in the page's markup below.
    const std::string failed = on_port(4441, "/app/quran?standalone=1&secret=failed-e2e");
    run_host([&](framework::Application& app) {
        // The title is what selects the language: the Persian one must give "fa" and "rtl", while
        // the Latin one, the default of `main_window`, gives English.
        auto window = app.build_window(main_window("main", failed, failed, shell::title_persian));
        ASSERT_TRUE(window) << window.error();
        ASSERT_TRUE(settles_on(*window, {offline_page})) << shown(*window);
        // `call` turns a refusal into a value, so one refused command does not cut short the rest
        // of the object.
        const json seen = evaluate(*window, R"js(
          const native = window.__QOVRA_NATIVE__;
          async function call(command, args) {
            try { return { ok: true, value: await native.invoke(command, args || {}) }; }
            catch (error) { return { ok: false, error: String(error) }; }
          }
          return {
            lang: document.documentElement.lang,
            dir: document.documentElement.dir,
            heading: document.querySelector('h1').textContent,
            button: document.querySelector('button').textContent,
            focused: document.activeElement === document.querySelector('button'),
            origin: self.origin,
            href: location.href,
            html: document.documentElement.outerHTML,
            guard_ran: window.__QV_SCOPE_GUARD__ === true,
            has_bridge: typeof native === 'object',
            tts: await call('tts_available'),
            window_ctl: await call('qovra_window_ctl', { op: 'close' }),
            plugin: await call('plugin:app|version'),
          };
        )js");
        ASSERT_TRUE(seen.is_object()) << seen;
        // A failed evaluation is an object too, so the check above does not rule it out.
        ASSERT_FALSE(seen.contains("script_error")) << seen;
        EXPECT_EQ(seen["lang"], "fa");
        EXPECT_EQ(seen["dir"], "rtl");
        EXPECT_EQ(seen["heading"], "\u0627\u062a\u0635\u0627\u0644 "
                                   "\u0628\u0631\u0642\u0631\u0627\u0631 \u0646\u0634\u062f");
        EXPECT_EQ(seen["button"], "\u062a\u0644\u0627\u0634 \u062f\u0648\u0628\u0627\u0631\u0647");
        EXPECT_EQ(seen["focused"], true) << "Enter retries at once";
        // An opaque origin: the page is same-origin with no other page, the panel included.
        EXPECT_EQ(seen["origin"], "null");
        EXPECT_EQ(seen["href"], offline_page);
        EXPECT_EQ(seen["html"].get<std::string>().find("failed-e2e"), std::string::npos);
        EXPECT_EQ(seen["html"].get<std::string>().find("4441"), std::string::npos);
        // The launcher guard ran and left the page where it is.
        EXPECT_EQ(seen["guard_ran"], true);
        EXPECT_EQ(seen["has_bridge"], true);
        // The bridge is present, yet the access table refuses each of the three calls: a plain
        // command, the window control and a plugin command.
        EXPECT_EQ(seen["tts"],
                  (json{{"ok", false}, {"error", "Command tts_available not allowed by ACL"}}));
        EXPECT_EQ(seen["window_ctl"],
                  (json{{"ok", false}, {"error", "Command qovra_window_ctl not allowed by ACL"}}));
        EXPECT_EQ(
            seen["plugin"],
            (json{{"ok", false}, {"error", "Command plugin:app|version not allowed by ACL"}}));
        // `close` is a working operation, the one `battle_script` ends its window with, so a call
        // that got through despite the refusal would show here.
        EXPECT_FALSE(window->is_closed());
        EXPECT_EQ(shown(*window), offline_page);
    });
}

TEST(OfflinePage, InEnglishUnderTheLatinTitle) {
    QOVRA_REQUIRE_SANDBOX();
    const std::string failed = on_port(4441, "/x");
    run_host([&](framework::Application& app) {
        auto window = app.build_window(main_window("main", failed, failed));
        ASSERT_TRUE(window) << window.error();
        ASSERT_TRUE(settles_on(*window, {offline_page})) << shown(*window);
        // The three strings form a JSON array, so language, direction and button text are compared
        // in one go.
        const json seen = evaluate(*window, "return [document.documentElement.lang, "
                                            "document.documentElement.dir, "
                                            "document.querySelector('button').textContent];");
        EXPECT_EQ(seen, (json{"en", "ltr", "Retry"}));
    });
}

// Only the page's own button may send the window to what failed, and no other page may show
// the offline page at all.
TEST(OfflinePage, NoOtherPageMayOpenItOrUseItsRetry) {
    QOVRA_REQUIRE_SANDBOX();
    auto server = test::HttpsServer::start(test::HttpsServer::Options().on_port(8447));
    ASSERT_TRUE(server) << server.error();
    const std::string page = on_port(8447, "/page");
    ASSERT_TRUE(server->set_route("/page", test::Reply::html(report_page)));
    run_host([&](framework::Application& app) {
        auto window = app.build_window(main_window("main", page, page));
        ASSERT_TRUE(window) << window.error();
        ASSERT_TRUE(settles_on(*window, {page})) << shown(*window);
        for (const char* target :
             {"qovra-offline://localhost/retry", "qovra-offline://localhost/"}) {
            // The script sets the address, waits half a second and then answers from the same
            // document. A navigation that was taken would end it early and give `script_error`
            // instead of the page's address.
            SCOPED_TRACE(target);
            // Were the navigation taken, this document would be gone before it answers.
            const json seen = evaluate(*window, std::string("location.href = '") + target +
                                                    "';"
                                                    "await new Promise(function (done) {"
                                                    "  setTimeout(done, 500); });"
                                                    "return location.href;");
            EXPECT_EQ(seen, page);
            EXPECT_EQ(shown(*window), page);
        }
        // One request in all, from the first load: neither target made the window fetch the page
        // again.
        EXPECT_EQ(server->requests_to("/page").size(), 1u);
    });
}

// ---- bringing the page back

TEST(OfflinePage, RetryAndTheReloadKeysLoadWhatFailedOnceTheServerIsBack) {
    QOVRA_REQUIRE_SANDBOX();
    const int port = 8445;
    const std::string failed = on_port(port, "/e2e/page?q=1");
    std::optional<test::HttpsServer> server;
    // Each round gets a new server on the same port, so its list of reports starts empty and the
    // first entry belongs to that round's retry.
    auto server_up = [&] {
        auto started = test::HttpsServer::start(test::HttpsServer::Options().on_port(port));
        ASSERT_TRUE(started) << started.error();
        server.emplace(std::move(*started));
        ASSERT_TRUE(server->set_route("/e2e/page", test::Reply::html(report_page)));
    };
    run_host([&](framework::Application& app) {
        auto window = app.build_window(main_window("main", failed, failed));
        ASSERT_TRUE(window) << window.error();
        const std::pair<const char*, std::function<void()>> retries[] = {
            {"Retry button",
             [&] {
                 (void)evaluate(*window, "document.querySelector('button').click();");
             }},
            {"F5",
             [&] {
                 press(*window, Key::f5);
             }},
            {"Ctrl+R",
             [&] {
                 press(*window, Key::ctrl_r);
             }},
            {"Ctrl+Shift+R",
             [&] {
                 press(*window, Key::ctrl_shift_r);
             }},
        };
        // The rounds build on each other. In the first, the window's opening load has already
        // failed because no server was started; each later one begins on the page the previous
        // round brought back.
        for (const auto& [name, retry] : retries) {
            SCOPED_TRACE(name);
            // Down: the page that was there fails to reload and the offline page comes.
            if (server) {
                // The server has to be gone before F5 is pressed, or the reload would succeed and
                // no offline page would come.
                server.reset();
                press(*window, Key::f5);
            }
            ASSERT_TRUE(settles_on(*window, {offline_page})) << shown(*window);
            server_up();
            retry();
            // Waiting for the report first proves that the page ran again; the address alone would
            // not show who asked for it.
            ASSERT_TRUE(server->wait_for_reports(1, 20s));
            EXPECT_EQ(json::parse(server->reports()[0])["href"], failed);
            EXPECT_TRUE(settles_on(*window, {failed})) << shown(*window);
        }
    });
}

struct KeyCase {
    const char* name;
    Key key;
    bool reloads;
    // Of the reload: WebKit asks past its cache with "no-cache", and says nothing otherwise.
    std::optional<std::string> cache_control;
};

TEST(ReloadKeys, ReloadThePageAndTheShiftedOnesPastTheCache) {
    QOVRA_REQUIRE_SANDBOX();
    auto server = test::HttpsServer::start(test::HttpsServer::Options().on_port(8446));
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(server->set_route("/page", test::Reply::html(report_page)));
    const std::string page = on_port(8446, "/page");
    const KeyCase cases[] = {
        {"F5", Key::f5, true, std::nullopt},
        {"Ctrl+R", Key::ctrl_r, true, std::nullopt},
        {"Ctrl+R on a Persian layout", Key::ctrl_r_persian_layout, true, std::nullopt},
        {"Shift+F5", Key::shift_f5, true, "no-cache"},
        {"Ctrl+Shift+R", Key::ctrl_shift_r, true, "no-cache"},
        {"R alone", Key::r, false, std::nullopt},
    };
    run_host([&](framework::Application& app) {
        auto window = app.build_window(main_window("main", page, page));
        ASSERT_TRUE(window) << window.error();
        // The first load must be over before the loop clears the requests, or its own request
        // could be counted as a reload.
        ASSERT_TRUE(server->wait_for_reports(1, 20s));
        ASSERT_TRUE(settles_on(*window, {page}));
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(c.name);
            server->clear_requests();
            press(*window, c.key);
            if (!c.reloads) {
                // A reload would have replaced this document before it could answer.
                const json seen = evaluate(
                    *window, "await fetch('/__report', {method: 'POST', body: '\"typed\"'});"
                             "return location.href;");
                EXPECT_EQ(seen, page);
                // The page's fetch has been answered by now, so a reload caused by the bare letter
                // would have had time to reach the server.
                EXPECT_TRUE(server->requests_to("/page").empty());
                continue;
            }
            ASSERT_TRUE(server->wait_for_reports(1, 20s));
            const auto reloads = server->requests_to("/page");
            // Exactly one request: the key must neither be missed nor reload twice. It also guards
            // the access to the first element below.
            ASSERT_EQ(reloads.size(), 1u);
            // Both sides are optional, so for F5 and Ctrl+R the header must be absent, not merely
            // different from "no-cache".
            EXPECT_EQ(reloads[0].header("Cache-Control"), c.cache_control);
            // Lets this reload finish before the next round clears the requests and presses its
            // key.
            ASSERT_TRUE(settles_on(*window, {page}));
        }
    });
}

// ---- a failed hand-off

TEST(OfflinePage, AFailedHandOffIsRetriedFromTheStartAddressAndNeverShowsItsTicket) {
    QOVRA_REQUIRE_SANDBOX();
    auto server = test::HttpsServer::start(test::HttpsServer::Options().on_port(8448));
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(server->set_route("/app/quran", test::Reply::html(report_page)));
    // The query `standalone=1` is missing from the hand-off's `next` path, so a page that reports
    // this exact address was loaded from `start` and not by following the hand-off.
    const std::string start = on_port(8448, "/app/quran?standalone=1");
    // The hand-off page is on a server that is down; the start address's is up.
    const std::string handoff =
        on_port(4441, "/api/sso/session?ticket=one-time-ticket-e2e&next=%2Fapp%2Fquran");
    run_host([&](framework::Application& app) {
        const std::pair<const char*, std::function<void(Window&)>> retries[] = {
            {"Retry button",
             [&](Window& w) {
                 (void)evaluate(w, "document.querySelector('button').click();");
             }},
            {"F5",
             [&](Window& w) {
                 press(w, Key::f5);
             }},
        };
        int n = 0;
        for (const auto& [name, retry] : retries) {
            SCOPED_TRACE(name);
            server->clear_requests();
            auto window =
                app.build_window(main_window("main-" + std::to_string(n++), start, handoff));
            ASSERT_TRUE(window) << window.error();
            ASSERT_TRUE(settles_on(*window, {offline_page})) << shown(*window);
            // The window's address is already known to be the offline page's, so the markup is the
            // other place where the ticket could show.
            const json page = evaluate(*window, "return document.documentElement.outerHTML;");
            EXPECT_EQ(page.dump().find("one-time-ticket-e2e"), std::string::npos) << page;
            retry(*window);
            ASSERT_TRUE(server->wait_for_reports(1, 20s));
            // Equality with `start` also shows that nothing of the hand-off address, the ticket
            // included, was carried over into the retried one.
            EXPECT_EQ(json::parse(server->reports()[0])["href"], start);
            EXPECT_TRUE(settles_on(*window, {start})) << shown(*window);
            (void)window->close();
        }
    });
}

} // namespace
} // namespace qovra::offline_test
