// The script bridge seen from remote pages served over HTTPS on the platform's hosts: the caller
// is the frame that calls, so a foreign frame inside a trusted page is refused.
#include "framework/core/access.h"
#include "harness/harness.h"
#include "qovra/build_config.h"
#include "test_host.h"

#include <gtest/gtest.h>

namespace qovra::test {
namespace {

using namespace framework;
using nlohmann::json;

// Copied into a std::string so that callers can append a path with +.
std::string panel_origin() {
    return std::string(build::platform_origin);
}

// Takes the first report with this tag. If none arrived the result is a null json, and indexing
// that in a test turns it into an object with null members, so a lost report fails the comparisons
// instead of throwing.
json value_of(const HostResult& result, std::string_view tag) {
    for (const auto& report : result.reports) {
        if (report.value("tag", std::string()) == tag)
            return report.value("value", json());
    }
    return json();
}

// The label has to fit the window patterns in test_access_table(), main or test-*. Otherwise a
// call could be refused for its window, and a test about origins would prove nothing. The init
// script sets window.__mark, by which a document can tell whether the script ran in it.
WindowConfig remote_window(std::string label, std::string address) {
    WindowConfig config;
    config.label = std::move(label);
    config.first_page = PageAddress::external(std::move(address));
    config.title = "remote";
    config.inner_size = {500, 400};
    config.initialization_scripts = {"window.__mark = 'init';"};
    return config;
}

// Calls test_echo and tells the parent page what came back.
const char* frame_page = R"(<!doctype html><meta charset=utf-8><script>
  const mark = window.__mark || null;
  window.__QOVRA_NATIVE__.invoke('test_echo', { from: location.host }).then(
    function (value) { parent.postMessage({ host: location.host, ok: true, value: value, mark: mark }, '*'); },
    function (error) { parent.postMessage({ host: location.host, ok: false, error: error, mark: mark }, '*'); });
</script>)";

// Files each frame's message under its host and reports once two different hosts have answered, so
// the frames must sit on separate hosts: two messages from one host fill one entry. The frames
// post to the parent because a refused frame has no grant for test_report either. 'done' is sent
// only after 'result' has been answered, so a host that holds 'done' also holds the result.
std::string trusted_page(const std::string& foreign_frame, const std::string& own_frame) {
    return std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + R"(
      const mark = window.__mark || null;
      const frames = {};
      window.addEventListener('message', async function (e) {
        frames[e.data.host] = e.data;
        if (Object.keys(frames).length === 2) {
          const own = await call('test_whoami', {});
          await report('result', { mark: mark, own: own, frames: frames });
          await report('done', null);
        }
      });
    </script>
    <iframe src=")" +
           foreign_frame + R"("></iframe><iframe src=")" + own_frame + R"("></iframe>)";
}

TEST(RemoteBridge, ForeignFrameInsideATrustedPageIsRefused) {
    QOVRA_REQUIRE_SANDBOX();
    auto server = HttpsServer::start();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(server->put_file("remote/frame.html", frame_page));
    // Both frames load the same file through different hosts, so only their address can explain
    // different answers.
    ASSERT_TRUE(
        server->put_file("remote/page.html", trusted_page("https://evil.test/remote/frame.html",
                                                          panel_origin() + "/remote/frame.html")));

    HostOptions options;
    options.setup = [](Application& app) -> std::expected<void, std::string> {
        auto window = app.build_window(remote_window("main", panel_origin() + "/remote/page.html"));
        if (!window)
            return std::unexpected(window.error());
        return {};
    };
    // No driver is set, so this predicate is what ends the run before the timeout. It is polled on
    // the GUI thread while reports are still arriving; tagged() does its own locking.
    options.done = [](const Reports& r) {
        return !r.tagged("done").empty();
    };
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.timed_out) << "requests: " << server->requests().size();

    json out = value_of(result, "result");
    // The page itself: remote, granted, and the init script ran before its first script.
    EXPECT_EQ(out["mark"], "init");
    // The answer is "remote" because the first grant that admitted the call is the one for the
    // platform origin, not the local one. The ok/value wrapping comes from call() in page_helpers.
    EXPECT_EQ(out["own"], json({{"ok", true}, {"value", "remote"}}));
    // The foreign frame is judged by its own address; the init script is not in frames.
    EXPECT_EQ(out["frames"]["evil.test"], json({{"host", "evil.test"},
                                                {"ok", false},
                                                {"error", not_allowed_by_acl_text("test_echo")},
                                                {"mark", nullptr}}));
    std::string panel_host(build::panel_host);
    // test_echo returns its arguments as they came, so the value is the object with the
    // location.host that the frame put in. panel_host must be spelled as the browser spells
    // location.host, both here and as the key.
    EXPECT_EQ(out["frames"][panel_host], json({{"host", panel_host},
                                               {"ok", true},
                                               {"value", {{"from", panel_host}}},
                                               {"mark", nullptr}}));
}

TEST(RemoteBridge, PagesOnOriginsWithoutAGrantAreRefused) {
    QOVRA_REQUIRE_SANDBOX();
    auto server = HttpsServer::start();
    ASSERT_TRUE(server) << server.error();
    // Pages that the table does not trust report over HTTPS instead of through the bridge.
    ASSERT_TRUE(server->put_file("lone.html", R"(<!doctype html><meta charset=utf-8><script>
      window.__QOVRA_NATIVE__.invoke('test_echo', {}).then(
        function (v) { return { ok: true, value: v }; },
        function (e) { return { ok: false, error: e }; }).then(function (outcome) {
          outcome.host = location.host;
          return fetch('/__report', { method: 'POST', body: JSON.stringify(outcome) });
        });
    </script>)"));

    HostOptions options;
    options.setup = [](Application& app) -> std::expected<void, std::string> {
        // Both labels fit the granted window patterns, which leaves the origin of the page as the
        // ground for refusal.
        for (auto [label, address] : {std::pair{"main", "https://other.test/lone.html"},
                                      std::pair{"test-sub", "https://sub.qovra.ir/lone.html"}}) {
            auto window = app.build_window(remote_window(label, address));
            if (!window)
                return std::unexpected(window.error());
        }
        return {};
    };
    // The predicate keeps a plain pointer, so the server has to outlive run_host(); it does, being
    // a local of the test.
    auto* recorded = &*server;
    options.done = [recorded](const Reports&) {
        return recorded->reports().size() >= 2;
    };
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.timed_out);

    std::map<std::string, json> by_host;
    for (const auto& body : server->reports()) {
        json report = json::parse(body, nullptr, false);
        // The windows load independently and may report in either order, hence the lookup by host.
        // A second body from one host replaces the first, and the contains() check below then
        // catches the host that is absent.
        by_host[report.value("host", std::string())] = report;
    }
    json refused = {{"ok", false}, {"error", not_allowed_by_acl_text("test_echo")}};
    for (std::string host : {"other.test", "sub.qovra.ir"}) {
        SCOPED_TRACE(host);
        ASSERT_TRUE(by_host.contains(host));
        // With the host removed, both outcomes can be compared with the same value: {host:
        // other.test, ok: false, error: ...} becomes {ok: false, error: ...}.
        by_host[host].erase("host");
        EXPECT_EQ(by_host[host], refused);
    }
}

TEST(RemoteBridge, ClearingBrowsingDataRemovesStorageAndCookies) {
    QOVRA_REQUIRE_SANDBOX();
    auto server = HttpsServer::start();
    ASSERT_TRUE(server) << server.error();
    // Reports what the origin has kept, then keeps something again.
    ASSERT_TRUE(server->put_file("storage.html",
                                 std::string("<!doctype html><meta charset=utf-8><script>") +
                                     page_helpers + R"(
      const step = Number(new URLSearchParams(location.search).get('step'));
      report('step', { step: step, stored: localStorage.getItem('k'),
                       cookie: document.cookie.includes('c=1') }).then(function () {
        localStorage.setItem('k', 'v' + step);
        document.cookie = 'c=1; max-age=3600; secure';
        return report('kept', step);
      });
    </script>)"));
    // The steps differ only in the query, so all four pages share one origin and with it one
    // localStorage and cookie store. The lambdas below hold this string by reference; run_host()
    // joins the driver before it returns.
    std::string page = panel_origin() + "/storage.html?step=";

    HostOptions options;
    options.setup = [&](Application& app) -> std::expected<void, std::string> {
        auto window = app.build_window(remote_window("main", page + "1"));
        if (!window)
            return std::unexpected(window.error());
        return {};
    };
    std::vector<std::string> errors;
    // Each page reports what it found and then writes 'v' plus its step. Page 1 finds nothing and
    // writes v1, page 2 finds v1 and writes v2, and pages 3 and 4 each follow a clearing and must
    // find nothing again. With no done predicate, the run ends when this function returns.
    options.driver = [&](Application& app, const Reports& reports) {
        auto window = app.window("main");
        // The page sends 'kept' after it has written its data, so waiting for n of them makes sure
        // that step n left something to clear. Leaving a page earlier could make an empty store
        // look like a successful clearing.
        auto kept = [&](std::size_t n) {
            return wait_until([&] { return reports.tagged("kept").size() >= n; },
                              std::chrono::seconds(15));
        };
        // Keeps one entry for each call, in call order, so a failure shows by its position which
        // of the five operations gave it.
        auto note = [&](std::expected<void, std::string> result) {
            errors.push_back(result ? "ok" : result.error());
        };
        kept(1);
        note(window->navigate(page + "2")); // no clearing: the data stays
        kept(2);
        note(window->clear_all_browsing_data()); // waits until the data is gone
        note(window->navigate(page + "3"));
        kept(3);
        note(window->queue_clear_all_browsing_data()); // queued, in order, not awaited
        note(window->queue_navigate(page + "4"));
        kept(4);
    };
    auto result = run_host(std::move(options));
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(errors, std::vector<std::string>({"ok", "ok", "ok", "ok", "ok"}));

    std::vector<json> steps;
    // Reports keep their arrival order, and each step is reported before the next navigation, so
    // steps[0] belongs to step 1.
    for (const auto& report : result.reports) {
        if (report["tag"] == "step")
            steps.push_back(report["value"]);
    }
    // Has to be an ASSERT: the lines below index four elements.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], json({{"step", 1}, {"stored", nullptr}, {"cookie", false}}));
    // The control case: without a clearing the data survives a navigation, so the empty stores in
    // steps 3 and 4 come from the clearing and not from the page change.
    EXPECT_EQ(steps[1], json({{"step", 2}, {"stored", "v1"}, {"cookie", true}}));
    EXPECT_EQ(steps[2], json({{"step", 3}, {"stored", nullptr}, {"cookie", false}}));
    EXPECT_EQ(steps[3], json({{"step", 4}, {"stored", nullptr}, {"cookie", false}}));
}

} // namespace
} // namespace qovra::test
