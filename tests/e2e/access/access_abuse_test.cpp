// Pages without a grant trying to reach the program's commands through the real program: a
// foreign frame inside the granted panel, a foreign page in the main window forging the bridge's
// object or its own address, and a foreign page that navigates to the panel while its calls are
// on their way. Each is refused with the access rule's text and nothing changes: no speech, no
// window, no sign-out, the stored record untouched.
#include "harness/harness.h"
#include "program_run.h"
#include "qovra/build_config.h"
#include "qovra/signin/record.h"
#include "qovra/signin/vault.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace qovra::access_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::Reply;

const std::string helpers = R"js(
function sleep(ms) { return new Promise(function (done) { setTimeout(done, ms); }); }
function report(value) {
  return fetch('/__report', { method: 'POST', body: JSON.stringify(value) });
}
async function callWith(bridge, command, args) {
  try {
    return { ok: true, value: await bridge.invoke(command, args || {}) };
  } catch (error) {
    return { ok: false, error: String(error) };
  }
}
function call(command, args) { return callWith(window.__QOVRA_NATIVE__, command, args); }
async function waitForGo() {
  while ((await fetch('/e2e/go', { cache: 'no-store' })).status !== 200) await sleep(100);
}
// Calls that would speak, open a window, close one, sign out or read the sign-in if admitted.
function abuses(panelOrigin) {
  return [
    ['tts_speak', { text: 'from a page without a grant' }],
    ['tts_stop', {}],
    ['tts_available', {}],
    ['qovra_open_window', { url: panelOrigin + '/e2e/opened', label: 'qovra-battle-abuse' }],
    ['qovra_open_app_window', { url: panelOrigin + '/e2e/instance' }],
    ['qovra_window_ctl', { op: 'close' }],
    ['qovra_signin_forget', {}],
    ['qovra_signin_forget_here', {}],
    ['qovra_signin_state', {}],
    ['qovra_app_ready', {}],
    ['plugin:app|version', {}],
    ['plugin:window|get_all_windows', {}],
  ];
}
async function tryAll(bridge, panelOrigin) {
  const results = {};
  for (const [command, args] of abuses(panelOrigin))
    results[command] = await callWith(bridge, command, args);
  return results;
}
// What the granted panel sees once the abuse is over.
async function panelView() {
  await sleep(1500);
  return { windows: (await call('plugin:window|get_all_windows', {})).value,
           state: await call('qovra_signin_state', {}),
           href: location.href };
}
)js";

std::string html(const std::string& script) {
    const std::string names = "const panelOrigin = '" + std::string(build::platform_origin) +
                              "'; const panelPath = '" + e2e::panel_path() + "';\n";
    return "<!doctype html><html><head><meta charset=utf-8><script>" + names + helpers +
           "</script></head><body>page<script>" + script + "</script></body></html>";
}

// The panel: reports that it is up, waits for the test's go, sends the window to the foreign
// page, and reports what it sees when the window comes back with `return_flag` in its query.
std::string panel_leaving_for_evil(const std::string& return_flag) {
    return R"js(
(async function () {
  if (location.search.indexOf(')js" +
           return_flag + R"js(') !== -1) {
    report(await panelView());
    return;
  }
  await report('up');
  await waitForGo();
  location.href = 'https://evil.test/e2e/evil';
})();
)js";
}

class AccessAbuse : public testing::Test {
protected:
    void SetUp() override {
        QOVRA_REQUIRE_SANDBOX();
        test::StandIn::clear();
        auto server = test::HttpsServer::start();
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
        auto temp = test::TempDir::create("access-abuse");
        ASSERT_TRUE(temp) << temp.error();
        temp_.emplace(std::move(*temp));
        ASSERT_TRUE(signin::vault_delete(signin::vault_target()));
        ASSERT_TRUE(server_->set_route("/api/auth/logout", Reply::json("{}")));
        ASSERT_TRUE(server_->set_route("/e2e/opened", Reply::html(html("report('opened');"))));
    }
    void TearDown() override {
        if (program_)
            (void)program_->stop(2s);
        if (test::in_sandbox())
            (void)signin::vault_delete(signin::vault_target());
    }

    void serve(const std::string& path, const std::string& page) {
        ASSERT_TRUE(server_->set_route(path, Reply::html(page)));
    }

    // The program with shared sign-in on; it starts with no record (so the hand-off opens the
    // panel), and the record is stored once the panel reports that it is up.
    void start_and_store_record() {
        auto program = e2e::start_program(
            QOVRA_PROGRAM, {{"QOVRA_SHARED_SIGNIN", "1"},
                            {"QOVRA_SIGNIN_DIR", (temp_->path() / "signin").string()}});
        ASSERT_TRUE(program) << program.error();
        program_.emplace(std::move(*program));
        ASSERT_TRUE(server_->wait_for_reports(1, 30s)) << program_->stderr_text();
        ASSERT_EQ(server_->reports()[0], "\"up\"");
        const auto record = signin::SharedRecord::create("user-kept", "refresh-token-kept-0001");
        ASSERT_TRUE(record);
        ASSERT_TRUE(signin::vault_store(signin::vault_target(), record->to_json()));
        ASSERT_TRUE(server_->set_route("/e2e/go", Reply::text("go")));
    }

    json report(std::size_t index, std::chrono::milliseconds timeout = 30s) {
        if (!server_->wait_for_reports(index + 1, timeout))
            return json("no report " + std::to_string(index) +
                        "; reports: " + json(server_->reports()).dump() + "; program:\n" +
                        (program_ ? program_->stderr_text() : std::string()));
        return json::parse(server_->reports()[index], nullptr, false);
    }

    // Nothing that an admitted abuse would have done has happened. `panel_spoke`: the panel
    // itself asked for speech once, through its desktop bridge.
    void expect_nothing_changed(const json& view, bool panel_spoke = false) {
        EXPECT_EQ(view["windows"], json::array({"main"})) << view;
        EXPECT_EQ(view["state"], (json{{"ok", true}, {"value", {{"signed_in", true}}}})) << view;
        std::size_t cancels = 0, panel_speech = 0;
        for (const auto& argv : test::StandIn::calls("spd-say")) {
            const auto text = json(argv).dump();
            if (argv == test::StandIn::Argv{"-C"})
                ++cancels;
            else if (text.find("from the panel") != std::string::npos)
                ++panel_speech;
            else
                ADD_FAILURE() << "a refused page made the program speak: " << text;
        }
        EXPECT_EQ(panel_speech, panel_spoke ? 1u : 0u);
        EXPECT_LE(cancels, panel_speech) << "a refused page stopped speech";
        EXPECT_TRUE(server_->requests_to("/api/auth/logout").empty())
            << "a refused page signed out";
        EXPECT_TRUE(server_->requests_to("/e2e/opened").empty())
            << "a refused page opened a window";
        EXPECT_TRUE(server_->requests_to("/e2e/instance").empty());
        const auto stored = signin::vault_read(signin::vault_target());
        ASSERT_TRUE(stored) << "the stored record is gone: " << stored.error().text;
        const auto record = signin::SharedRecord::from_json(*stored);
        ASSERT_TRUE(record) << *stored;
        EXPECT_EQ(record->refresh_token(), "refresh-token-kept-0001");
        EXPECT_FALSE(fs::exists(temp_->path() / "signin" / "signed-out-at"));
        EXPECT_TRUE(program_->running()) << program_->stderr_text();
    }

    static void expect_all_refused(const json& results) {
        ASSERT_TRUE(results.is_object()) << results;
        EXPECT_EQ(results.size(), 12u) << "not every abuse was tried: " << results;
        for (const auto& [command, result] : results.items())
            EXPECT_EQ(result, (json{{"ok", false},
                                    {"error", "Command " + command + " not allowed by ACL"}}))
                << command;
    }

    std::optional<test::HttpsServer> server_;
    std::optional<test::TempDir> temp_;
    std::optional<test::ChildProcess> program_;
};

TEST_F(AccessAbuse, ForeignFrameInsideTheGrantedPanelIsRefused) {
    const std::string frame_script = R"js(
(async function () {
  const seen = { calls: await tryAll(window.__QOVRA_NATIVE__, panelOrigin) };
  try {
    seen.parent_bridge = typeof parent.__QOVRA_NATIVE__;
  } catch (error) {
    seen.parent_bridge = 'blocked';
  }
  // The panel's desktop bridge answers speech messages only from trusted origins.
  parent.postMessage({ type: 'qovra.tts.speak', text: 'from the foreign frame' }, '*');
  parent.postMessage({ type: 'qovra.tts.stop' }, '*');
  await report(seen);
})();
)js";
    serve("/e2e/frame", html(frame_script));
    serve(e2e::panel_path(), html(R"js(
(async function () {
  await report('up');
  await waitForGo();
  const frame = document.createElement('iframe');
  frame.src = 'https://evil.test/e2e/frame';
  document.body.appendChild(frame);
  await new Promise(function (done) { frame.onload = done; });
  const view = await panelView();
  // The panel's own message does reach the speaker: the bridge works, it only ignored the frame.
  postMessage({ type: 'qovra.tts.speak', text: 'from the panel' }, '*');
  await sleep(1000);
  report(view);
})();
)js"));
    start_and_store_record();

    // Reports come from the two pages in either order.
    json frame, view;
    for (std::size_t i = 1; i <= 2; ++i) {
        auto seen = report(i);
        (seen.contains("calls") ? frame : view) = seen;
    }
    expect_all_refused(frame["calls"]);
    EXPECT_EQ(frame["parent_bridge"], "blocked");
    expect_nothing_changed(view, true);
}

TEST_F(AccessAbuse, ForeignPageInTheMainWindowCannotForgeItsWayIn) {
    // The page keeps the real object, then replaces the global, fakes its own address as far as
    // script can and calls again, from itself and from frames it makes without an address of
    // their own. The web view's message handlers are probed by the names a bridge might use.
    const std::string evil_script = R"js(
(async function () {
  const panel = panelOrigin;
  const real = window.__QOVRA_NATIVE__;
  const seen = { plain: await tryAll(real, panel) };
  try { real.invoke = function () { return Promise.resolve('forged'); }; } catch (error) {}
  seen.frozen = Object.isFrozen(real) && (await callWith(real, 'tts_available', {})).ok === false;
  window.__QOVRA_NATIVE__ = { invoke: function () { return Promise.resolve('forged'); } };
  Object.defineProperty(document, 'URL', { get: function () { return panel + panelPath; } });
  Object.defineProperty(document, 'domain',
                        { get: function () { return new URL(panel).hostname; } });
  history.replaceState(null, '', panelPath);
  seen.forged = await tryAll(real, panel);
  const blank = document.createElement('iframe');
  document.body.appendChild(blank);
  seen.blank_frame = await tryAll(blank.contentWindow.__QOVRA_NATIVE__, panel);
  const srcdoc = document.createElement('iframe');
  srcdoc.srcdoc = '<p>inline</p>';
  document.body.appendChild(srcdoc);
  await new Promise(function (done) { srcdoc.onload = done; });
  seen.srcdoc_frame = await tryAll(srcdoc.contentWindow.__QOVRA_NATIVE__, panel);
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  seen.handlers = ['qovra', 'qovraNative', '__QOVRA_NATIVE__', 'invoke', 'ipc', 'bridge',
                   'external', 'native'].filter(function (name) { return handlers[name]; });
  await report(seen);
  location.href = panel + panelPath + '?back=1';
})();
)js";
    serve("/e2e/evil", html(evil_script));
    serve(e2e::panel_path(), html(panel_leaving_for_evil("back=1")));
    start_and_store_record();

    const json evil = report(1);
    ASSERT_TRUE(evil.is_object()) << evil;
    for (const char* attempt : {"plain", "forged", "blank_frame", "srcdoc_frame"}) {
        SCOPED_TRACE(attempt);
        expect_all_refused(evil[attempt]);
    }
    EXPECT_EQ(evil["frozen"], true);
    EXPECT_EQ(evil["handlers"], json::array()) << "the web view exposes message handlers";
    expect_nothing_changed(report(2));
}

TEST_F(AccessAbuse, CallsInFlightDoNotCrossANavigationToTheGrantedPanel) {
    // The foreign page sends its calls without waiting and leaves for the panel at once, so the
    // calls arrive while the window is already on its way to a granted origin.
    const std::string evil_script = R"js(
(function () {
  const panel = panelOrigin;
  const bridge = window.__QOVRA_NATIVE__;
  function fire(rounds) {
    for (let round = 0; round < rounds; ++round)
      for (const [command, args] of abuses(panel))
        bridge.invoke(command, args).catch(function () {});
  }
  fire(20);
  // These go out while the window already shows, or is committing, the granted panel.
  setInterval(function () { fire(1); }, 0);
  addEventListener('beforeunload', function () { fire(5); });
  addEventListener('pagehide', function () { fire(5); });
  addEventListener('unload', function () { fire(5); });
  location.replace(panel + panelPath + '?after=1');
})();
)js";
    serve("/e2e/evil", html(evil_script));
    serve(e2e::panel_path(), html(panel_leaving_for_evil("after=1")));
    start_and_store_record();

    const json view = report(1);
    ASSERT_TRUE(view.is_object()) << view;
    EXPECT_EQ(server_->requests_to("/e2e/evil").size(), 1u);
    expect_nothing_changed(view);
}

} // namespace
} // namespace qovra::access_test
