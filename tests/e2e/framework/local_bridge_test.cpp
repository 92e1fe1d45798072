// The script bridge seen from pages of the program's own origin, in real windows.
#include "framework/core/access.h"
#include "framework/core/call_args.h"
#include "framework/core/events.h"
#include "harness/wait.h"
#include "test_host.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>
#include <webkit2/webkit2.h>

namespace qovra::test {
namespace {

using namespace framework;
using nlohmann::json;

// Tests only that the variable is set: an empty DISPLAY passes, and no connection to the X server
// is tried.
bool has_display() {
    return std::getenv("DISPLAY") != nullptr;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and let the test body run on. The do/while makes a use of it one statement that
// takes a semicolon.
#define REQUIRE_DISPLAY()                                                                          \
    do {                                                                                           \
        if (!has_display())                                                                        \
            GTEST_SKIP() << "needs an X display (run through CTest, which starts Xvfb)";           \
    } while (false)

// The label is what RefusalsCarryTheAccessRuleTexts varies to get a window that may call nothing,
// so choose it with the access rules in mind. The path may carry a fragment, as in
// listen.html#main, which the page reads back from location.hash.
WindowConfig local_window(std::string label, std::string path) {
    WindowConfig config;
    config.label = std::move(label);
    config.first_page = PageAddress::app(std::move(path));
    config.title = "test";
    config.inner_size = {400, 300};
    return config;
}

// Builds the windows in the order given and stops at the first that fails, handing its error back
// as the setup's result.
std::function<std::expected<void, std::string>(Application&)>
open_windows(std::vector<WindowConfig> configs) {
    // The list is captured by value, because the function is called by the host after open_windows
    // and its parameter are gone.
    return [configs](Application& app) -> std::expected<void, std::string> {
        for (const auto& config : configs) {
            auto window = app.build_window(config);
            if (!window)
                return std::unexpected(window.error());
        }
        return {};
    };
}

// Compares with >= rather than ==, so the condition still holds if further reports with the tag
// come in before it is next checked. The tag is copied into the function for the same reason of
// lifetime as the window list.
std::function<bool(const Reports&)> tagged_count(std::string tag, std::size_t count) {
    return [tag, count](const Reports& reports) {
        return reports.tagged(tag).size() >= count;
    };
}

// Gives the value of the first report with this tag; later ones are ignored. A null result can
// mean that no such report came or that its value was null, as with report('done', null).
json value_of(const HostResult& result, std::string_view tag) {
    for (const auto& report : result.reports) {
        if (report.value("tag", std::string()) == tag)
            return report.value("value", json());
    }
    return json();
}

TEST(LocalBridge, GrantedCallsResolveAndOwnPagesAreLocal) {
    REQUIRE_DISPLAY();
    HostOptions options;
    options.assets["/index.html"] = html_asset(R"(<script>
      (async function () {
        const echo = await call('test_echo', { a: 1, b: 'x', nested: [true, null] });
        const who = await call('test_whoami', {});
        const typed = typeof window.__QOVRA_NATIVE__.invoke + '/' + typeof window.__QOVRA_NATIVE__.listen;
        await report('result', { echo: echo, who: who, typed: typed });
        await report('done', null);
      })();
    </script>)");
    options.setup = open_windows({local_window("main", "index.html")});
    options.done = tagged_count("done", 1);
    auto result = run_host(std::move(options));
    // The error and the timeout are asserted before the reports are read: a run that broke off may
    // have none, and value_of would then give null for them.
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.timed_out);
    json value = value_of(result, "result");
    // In nlohmann's braces a list becomes an object only if each element is a pair starting with a
    // string, so {true, nullptr} stays an array and matches the page's nested: [true, null].
    EXPECT_EQ(value["echo"],
              json({{"ok", true}, {"value", {{"a", 1}, {"b", "x"}, {"nested", {true, nullptr}}}}}));
    EXPECT_EQ(value["who"], json({{"ok", true}, {"value", "local"}}));
    EXPECT_EQ(value["typed"], "function/function");
}

// The page's title, once the page has put its outcome there: the way out for a page that may
// call nothing.
std::string wait_for_title(Application& app, const std::string& label) {
    std::string title;
    // Polls from the calling thread for up to 15 s. The window is looked up again in each round,
    // and one that is not there yet counts as not ready instead of as a failure.
    wait_until(
        [&] {
            auto window = app.window(label);
            if (!window)
                return false;
            (void)window->with_webview([&](WebKitWebView* view) {
                // WebKit gives a null pointer while the page has no title, and a std::string must
                // not be made from null. The text belongs to the view, so it is copied while the
                // callback still runs.
                const char* text = webkit_web_view_get_title(view);
                title = text != nullptr ? text : "";
            });
            return title.starts_with("result:");
        },
        std::chrono::seconds(15));
    // The prefix "result:" is 7 characters long, so "result:{}" gives "{}". After a timeout the
    // title lacks the prefix and the answer is an empty string, which is not valid JSON.
    return title.starts_with("result:") ? title.substr(7) : std::string();
}

// Loads one page into two windows that differ in their label, and compares each outcome with the
// text the program's own functions build. This checks which refusal is chosen, not how it is
// worded.
TEST(LocalBridge, RefusalsCarryTheAccessRuleTexts) {
    REQUIRE_DISPLAY();
    HostOptions options;
    const char* page = R"(<script>
      (async function () {
        const out = {};
        for (const name of ['test_refused', 'test_unhandled', 'test_dropped', 'plugin:nosuch|thing',
                            'plugin:event|nothing', 'test_echo'])
          out[name] = await call(name, {});
        document.title = 'result:' + JSON.stringify(out);
      })();
    </script>)";
    options.assets["/index.html"] = html_asset(page);
    options.setup =
        open_windows({local_window("main", "index.html"), local_window("other", "index.html")});
    std::map<std::string, json> outcomes;
    // The outcomes come from the titles and not from reports, since a window that is refused
    // everything could not report either. Parsing with exceptions turned off makes a bad title a
    // discarded value, so nothing is thrown out of the driver.
    options.driver = [&outcomes](Application& app, const Reports&) {
        for (std::string label : {"main", "other"})
            outcomes[label] = json::parse(wait_for_title(app, label), nullptr, false);
    };
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.timed_out);

    auto refused = [](std::string key) {
        return json({{"ok", false}, {"error", not_allowed_by_acl_text(key)}});
    };
    const json& main = outcomes["main"];
    // The one call expected to resolve: it shows that calls from this window do work, so the
    // failures below are refusals and not a dead bridge.
    EXPECT_EQ(main["test_echo"], json({{"ok", true}, {"value", json::object()}}));
    EXPECT_EQ(main["test_refused"], refused("test_refused"));
    // This name passes the access rules and fails later, when no command answers to it, so its
    // text differs from that of test_refused.
    EXPECT_EQ(main["test_unhandled"],
              json({{"ok", false}, {"error", command_not_found_text("test_unhandled")}}));
    EXPECT_EQ(main["test_dropped"],
              json({{"ok", false}, {"error", command_not_found_text("test_dropped")}}));
    EXPECT_EQ(main["plugin:nosuch|thing"],
              json({{"ok", false}, {"error", plugin_not_found_text("nosuch")}}));
    EXPECT_EQ(main["plugin:event|nothing"], refused("plugin:event|nothing"));
    // The window labelled other matches no window pattern: everything is refused.
    ASSERT_TRUE(outcomes["other"].is_object());
    // Without the count an empty object would pass, as the loop below would have nothing to
    // compare. Six is the number of names the page calls.
    ASSERT_EQ(outcomes["other"].size(), 6u);
    // Here test_unhandled and plugin:nosuch|thing must give the access text too, although main
    // gets "not found" texts for them. The access rule therefore has to come before the lookup,
    // and a window without rights does not learn which commands exist.
    for (const auto& [name, outcome] : outcomes["other"].items())
        EXPECT_EQ(outcome, refused(name)) << name;
}

// Each case: the arguments as a script expression, and the expected outcome.
struct ArgumentCase {
    // Used as the key in the page's result object and placed between single quotes in the script,
    // so it must not contain a quote or a backslash.
    std::string name;
    std::string args; // script expression
    CallBody body;    // the same arguments, for the reader's own text
    // When false, the expected error is worked out from body, so args and body have to describe
    // the same arguments.
    bool resolves;
};

// Sends each row through test_text from a real page, then runs the same readers here on the row's
// body and expects the same error text.
TEST(LocalBridge, ArgumentReadersAnswerWithTheirTexts) {
    REQUIRE_DISPLAY();
    // Each failing row breaks one thing: text absent or a number, count a string, size below zero,
    // or bytes in place of an object. The first two rows show that note and size are optional:
    // note may be null and size may be left out.
    std::vector<ArgumentCase> cases = {
        {"complete", "{text: 'hi', note: 'n', count: 2.5, size: 7}",
         json{{"text", "hi"}, {"note", "n"}, {"count", 2.5}, {"size", 7}}, true},
        {"optional_null", "{text: 'hi', note: null, count: 1}",
         json{{"text", "hi"}, {"note", nullptr}, {"count", 1}}, true},
        {"missing_text", "{count: 1}", json{{"count", 1}}, false},
        {"text_number", "{text: 5, count: 1}", json{{"text", 5}, {"count", 1}}, false},
        {"count_string", "{text: 'a', count: 'fast'}", json{{"text", "a"}, {"count", "fast"}},
         false},
        {"size_negative", "{text: 'a', count: 1, size: -1}",
         json{{"text", "a"}, {"count", 1}, {"size", -1}}, false},
        {"bytes", "new Uint8Array([1, 2, 3])", std::vector<std::uint8_t>{1, 2, 3}, false},
    };
    std::string script = "<script>(async function () { const out = {};\n";
    // The row missing_text, for example, becomes out['missing_text'] = await call('test_text',
    // {count: 1}); and each call is awaited before the next one starts.
    for (const auto& c : cases)
        script += "out['" + c.name + "'] = await call('test_text', " + c.args + ");\n";
    script += R"(
      const buffer = new ArrayBuffer(4);
      out.echo_buffer = await call('test_echo', buffer);
      out.echo_view = await call('test_echo', new DataView(buffer, 1, 2));
      out.echo_typed = await call('test_echo', new Uint16Array(3));
      out.echo_none = await call('test_echo');
      out.echo_number = await call('test_echo', 5);
      out.echo_lone_surrogate = await call('test_echo', { s: '\ud800' });
      out.name_lone_surrogate = await call('test_echo\ud800', {});
      await report('result', out); await report('done', null); })();</script>)";
    HostOptions options;
    options.assets["/index.html"] = html_asset(script);
    options.setup = open_windows({local_window("main", "index.html")});
    options.done = tagged_count("done", 1);
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.timed_out);
    json out = value_of(result, "result");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.resolves) {
            EXPECT_EQ(out[c.name]["ok"], true) << out[c.name].dump();
            continue;
        }
        // The page gets exactly the text of the first reader that fails.
        CallArgs args("test_text", c.body);
        std::string expected;
        // The readers run in the order text, note, count, size, and the chain stops at the first
        // failure. The order matters when more than one would fail: it has to stay the same as in
        // test_text, or the texts no longer agree.
        if (auto text = args.string("text"); !text)
            expected = text.error();
        else if (auto note = args.optional_string("note"); !note)
            expected = note.error();
        else if (auto count = args.number("count"); !count)
            expected = count.error();
        else if (auto size = args.optional_u64("size"); !size)
            expected = size.error();
        // Guards the table itself: a row marked as failing whose body satisfies all four readers
        // would leave the text empty.
        ASSERT_NE(expected, "");
        EXPECT_EQ(out[c.name], json({{"ok", false}, {"error", expected}}));
    }
    EXPECT_EQ(out["complete"]["value"],
              json({{"text", "hi"}, {"note", "n"}, {"count", 2.5}, {"size", 7}}));
    EXPECT_EQ(out["optional_null"]["value"]["note"], nullptr);
    // For bytes the echo answers with their number: 4 for the whole buffer, 2 for the view that
    // starts at byte 1 and is 2 long, and 3 elements of 2 bytes = 6 for the Uint16Array. A view
    // must send its own range, not the buffer behind it.
    EXPECT_EQ(out["echo_buffer"], json({{"ok", true}, {"value", 4}}));
    EXPECT_EQ(out["echo_view"], json({{"ok", true}, {"value", 2}}));
    EXPECT_EQ(out["echo_typed"], json({{"ok", true}, {"value", 6}}));
    EXPECT_EQ(out["echo_none"], json({{"ok", true}, {"value", json::object()}}));
    EXPECT_EQ(
        out["echo_number"],
        json({{"ok", false},
              {"error", "invalid args for command test_echo: expected a JSON object or bytes"}}));
    // Text that is not Unicode never reaches a command as if it were.
    EXPECT_EQ(out["echo_lone_surrogate"]["ok"], false);
    // Only the start is compared, which names the command; the reason that follows is left open.
    EXPECT_TRUE(out["echo_lone_surrogate"]["error"].get<std::string>().starts_with(
        "invalid args for command test_echo: "));
    EXPECT_EQ(out["name_lone_surrogate"]["ok"], false);
    std::string refused_name = out["name_lone_surrogate"]["error"].get<std::string>();
    // The bytes ef bf bd are U+FFFD, the replacement character, in UTF-8. The altered name no
    // longer equals test_echo, so it must be refused and not run as the granted command.
    EXPECT_TRUE(refused_name.starts_with("Command test_echo\xef\xbf\xbd") &&
                refused_name.ends_with(" not allowed by ACL"))
        << refused_name;
}

TEST(LocalBridge, InitScriptRunsFirstInTheMainFrameOnEveryLoad) {
    REQUIRE_DISPLAY();
    HostOptions options;
    // The page's very first script records what the init script left; the iframe does the same.
    std::string first = R"(<!doctype html><html><head><script>
        const seen = { order: (window.__order || []).slice(), count: window.__initRuns || 0,
                       bridge: window.__bridgeAtInit || null };
      </script><script>)" +
                        std::string(page_helpers) + R"(</script></head><body><script>
        window.addEventListener('load', async function () {
          await report('first', seen);
          location.href = 'qovra-app://localhost/second.html';
        });
      </script><iframe src="qovra-app://localhost/frame.html"></iframe></body></html>)";
    // The asset is put together by hand because the recording script has to stand before
    // page_helpers: it must be the first script of the page to run.
    options.assets["/first.html"] = Asset{{first.begin(), first.end()}, "text/html"};
    options.assets["/second.html"] = html_asset(R"(<script>
        report('second', { order: (window.__order || []).slice(), count: window.__initRuns || 0 })
          .then(function () { return report('done', null); });
      </script>)");
    options.assets["/frame.html"] = html_asset(R"(<script>
        report('frame', { order: window.__order || null });
      </script>)");
    WindowConfig config = local_window("main", "first.html");
    // The script object is there already when the init scripts run.
    config.initialization_scripts = {"window.__order = (window.__order || []).concat(['init-1']);"
                                     "window.__initRuns = (window.__initRuns || 0) + 1;"
                                     "window.__bridgeAtInit = typeof window.__QOVRA_NATIVE__;",
                                     "window.__order.push('init-2');"};
    options.setup = open_windows({config});
    options.done = tagged_count("done", 1);
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.timed_out);
    // A new document starts with a new window object, so 1 on both pages means one run per load,
    // while 2 would mean a second run on the same page. The order is checked too: init-2 pushes
    // onto the array init-1 makes, so run first it would throw and leave only init-1.
    json ran_first = {{"order", {"init-1", "init-2"}}, {"count", 1}};
    json first_seen = ran_first;
    // Only first.html records the bridge; it would be null there if the init script had not run
    // before the page's own.
    first_seen["bridge"] = "object";
    EXPECT_EQ(value_of(result, "first"), first_seen);
    EXPECT_EQ(value_of(result, "second"), ran_first);
    // The iframe is of the program's own origin and can report, but sees no __order, as init
    // scripts stay out of frames. Its script runs before the load event of the outer page, so its
    // report is sent before that page navigates away.
    json frame = value_of(result, "frame");
    EXPECT_EQ(frame, json({{"order", nullptr}}));
}

TEST(LocalBridge, BlockingWorkDoesNotStarveTheWorkers) {
    REQUIRE_DISPLAY();
    // The gate's counts outlive a single test, so they are cleared first; otherwise the count of
    // passed calls at the end could include earlier ones.
    reset_gate();
    HostOptions options;
    // Fewer workers than the six waiting calls: if each wait held a worker, both would be taken,
    // test_open_gate could not run, and the test would time out.
    options.worker_threads = 2;
    // Six calls wait at the gate on blocking threads; the gate opens only from a task that
    // needs a free worker thread, after it has seen all six waiting.
    options.assets["/index.html"] = html_asset(R"(<script>
      (async function () {
        const waits = [];
        for (let i = 0; i < 6; ++i) waits.push(call('test_blocking', {}));
        const opened = await call('test_open_gate', { waiting: 6 });
        const done = await Promise.all(waits);
        await report('result', { opened: opened, done: done });
        await report('done', null);
      })();
    </script>)");
    options.setup = open_windows({local_window("main", "index.html")});
    options.done = tagged_count("done", 1);
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.timed_out);
    json out = value_of(result, "result");
    // The opener answers with the number of calls it saw waiting, so 6 shows that all of them were
    // blocked at once while it ran.
    EXPECT_EQ(out["opened"], json({{"ok", true}, {"value", 6}}));
    ASSERT_EQ(out["done"].size(), 6u);
    for (const auto& outcome : out["done"])
        EXPECT_EQ(outcome, json({{"ok", true}, {"value", "done"}}));
    EXPECT_EQ(gate_counts().passed, 6);
}

TEST(LocalBridge, EventsReachTheListenersOfEveryWindowUntilTheyStop) {
    REQUIRE_DISPLAY();
    HostOptions options;
    // Both windows listen. After the first event, main stops listening and sends two more (one
    // through the event command set, one through the program); only the other window gets them.
    options.assets["/listen.html"] = html_asset(R"(<script>
      (async function () {
        const label = location.hash.slice(1);
        const got = [];
        let stop = null;
        stop = await window.__QOVRA_NATIVE__.listen('test/ping:1_a-b', async function (e) {
          got.push(e.payload.n);
          await report('got', { label: label, n: e.payload.n, event: e.event });
          if (label === 'main' && e.payload.n === 1) {
            await stop();
            await call('plugin:event|emit', { event: 'test/ping:1_a-b', payload: { n: 2 } });
            await call('test_emit', { event: 'test/ping:1_a-b', payload: { n: 3 } });
            setTimeout(function () { report('main-final', got); }, 300);
          }
        });
        const bad = await call('plugin:event|listen', { event: 'no spaces', handler: 1 });
        await report('ready', { label: label, bad: bad });
      })();
    </script>)");
    // The fragment tells each page what to call itself in its reports: the window labelled test-2
    // reports as "second".
    options.setup = open_windows(
        {local_window("main", "listen.html#main"), local_window("test-2", "listen.html#second")});
    // Waits for both ends: event 3 at the second window, and main's final list, which is sent 300
    // ms after the last emit so that an event wrongly delivered to main has time to show up.
    options.done = [](const Reports& r) {
        bool third = false;
        for (const auto& got : r.tagged("got"))
            third = third || (got["value"]["label"] == "second" && got["value"]["n"] == 3);
        return third && !r.tagged("main-final").empty();
    };
    std::string emit_error;
    options.driver = [&emit_error](Application& app, const Reports& reports) {
        // From a thread that is not the GUI thread, once both pages listen.
        wait_until([&] { return reports.tagged("ready").size() >= 2; }, std::chrono::seconds(15));
        // The payload is JSON text, which the page receives parsed, as e.payload.n. Sent before
        // both pages listen, the event would be lost to the later one and the run would not
        // finish.
        auto sent = app.emit("test/ping:1_a-b", std::string_view(R"({"n":1})"));
        if (!sent)
            emit_error = sent.error();
    };
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(emit_error, "");

    // Grouped by page and kept in the order of arrival, so the comparison below also checks the
    // order of the events.
    std::map<std::string, std::vector<int>> got;
    for (const auto& report : result.reports) {
        if (report["tag"] == "got") {
            got[report["value"]["label"]].push_back(report["value"]["n"]);
            EXPECT_EQ(report["value"]["event"], "test/ping:1_a-b");
        }
        if (report["tag"] == "ready") {
            EXPECT_EQ(report["value"]["bad"],
                      json({{"ok", false}, {"error", invalid_event_name_text("no spaces")}}));
        }
    }
    EXPECT_EQ(got["main"], std::vector<int>({1}));
    // Event 1 comes from the driver, 2 from main through plugin:event|emit, and 3 from main
    // through test_emit. Main awaits stop() before sending 2 and 3, so its own list must end at 1.
    EXPECT_EQ(got["second"], std::vector<int>({1, 2, 3}));
    EXPECT_EQ(value_of(result, "main-final"), json({1}));
}

TEST(LocalBridge, EmitToReachesOnlyTheNamedWindow) {
    REQUIRE_DISPLAY();
    HostOptions options;
    options.assets["/listen.html"] = html_asset(R"(<script>
      (async function () {
        const label = location.hash.slice(1);
        await window.__QOVRA_NATIVE__.listen('only', async function (e) {
          await report('got', { label: label, n: e.payload.n });
          // The page command too, once everyone listens.
          if (e.payload.n === 1)
            await call('plugin:event|emit_to', { target: { label: 'test-2' }, event: 'only',
                                                 payload: { n: 2 } });
        });
        await report('ready', label);
      })();
    </script>)");
    options.setup = open_windows(
        {local_window("main", "listen.html#main"), local_window("test-2", "listen.html#second")});
    // Counts reports from either window, so one from main, which should get nothing, is not
    // filtered out but ends up in the comparison.
    options.done = [](const Reports& r) {
        return r.tagged("got").size() >= 2;
    };
    // The result of emit_to is dropped: if the send fails, no page reports "got" and the test
    // fails by its timeout.
    options.driver = [](Application& app, const Reports& reports) {
        wait_until([&] { return reports.tagged("ready").size() >= 2; }, std::chrono::seconds(15));
        (void)app.emit_to("test-2", "only", R"({"n":1})");
    };
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.timed_out);
    std::multiset<std::pair<std::string, int>> got;
    for (const auto& report : result.reports) {
        if (report["tag"] == "got")
            got.emplace(report["value"]["label"], report["value"]["n"]);
    }
    // The driver's event gives {"second", 1}, and that page's own emit_to gives {"second", 2}. Had
    // the first event gone to both windows, {"main", 1} would be there as well. A multiset keeps
    // duplicates, so a double delivery shows too.
    EXPECT_EQ(got, (std::multiset<std::pair<std::string, int>>{{"second", 1}, {"second", 2}}));
}

TEST(LocalBridge, EmitRefusesAnInvalidEventName) {
    REQUIRE_DISPLAY();
    HostOptions options;
    options.assets["/index.html"] = html_asset("<script>report('done', null);</script>");
    options.setup = open_windows({local_window("main", "index.html")});
    std::vector<std::string> errors;
    options.driver = [&errors](Application& app, const Reports&) {
        // An empty name, one with a space, and one with a letter outside ASCII. The colon and
        // slash in the last are not the cause: test/ping:1_a-b uses both and is accepted.
        for (std::string_view name : {"", "a b", "qovra://ü"}) {
            auto sent = app.emit(name, std::string_view("null"));
            errors.push_back(sent ? "sent" : sent.error());
        }
        // The name is valid here, so the refusal has to come from the payload, which is not JSON.
        // Only the failure is checked, not its text.
        auto bad_payload = app.emit("fine", std::string_view("{not json"));
        errors.push_back(bad_payload ? "sent" : "refused");
    };
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(errors,
              std::vector<std::string>({invalid_event_name_text(""), invalid_event_name_text("a b"),
                                        invalid_event_name_text("qovra://ü"), "refused"}));
}

// The page asks for the same window twice and awaits the first call, so the second must find the
// label taken and be refused instead of opening or replacing a window.
TEST(LocalBridge, WindowsBuiltFromATaskOpenAndTheirPagesCall) {
    REQUIRE_DISPLAY();
    HostOptions options;
    options.assets["/index.html"] = html_asset(R"(<script>
      (async function () {
        const first = await call('test_open_window', { label: 'test-opened', path: 'opened.html' });
        const again = await call('test_open_window', { label: 'test-opened', path: 'opened.html' });
        await report('opener', { first: first, again: again });
      })();
    </script>)");
    options.assets["/opened.html"] =
        html_asset("<script>report('opened', location.pathname);</script>");
    options.setup = open_windows({local_window("main", "index.html")});
    // The new window's page loads on its own time, so its report may come before or after the
    // opener's; the run ends when both are there.
    options.done = [](const Reports& r) {
        return !r.tagged("opener").empty() && !r.tagged("opened").empty();
    };
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    // On a timeout the reports received are printed, which shows which of the two pages did not
    // answer.
    ASSERT_FALSE(result.timed_out) << json(result.reports).dump();
    json opener = value_of(result, "opener");
    EXPECT_EQ(opener["first"], json({{"ok", true}, {"value", "test-opened"}}));
    EXPECT_EQ(opener["again"],
              json({{"ok", false}, {"error", "a window labelled test-opened already exists"}}));
    // The relative path opened.html was resolved against the root of the program's origin, hence
    // the leading slash.
    EXPECT_EQ(value_of(result, "opened"), "/opened.html");
}

} // namespace
} // namespace qovra::test
