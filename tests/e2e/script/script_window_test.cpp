// The injected page script and the main window's web-view hooks, seen through the built program:
// real pages in its real main window post speech messages, land on the launcher page and ask for
// permissions, and the recording spd-say and the pages' reports show what the program did.
#include "harness/harness.h"
#include "program_run.h"
#include "qovra/build_config.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace qovra::script_test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Argv = test::StandIn::Argv;

const std::string panel(build::panel_address);
const std::string panel_host(build::panel_host);
const std::string sibling(build::sibling_origin);
const std::string domain(build::platform_domain);

// Shared by every fixture page. Reports go to the page's own host by name: a sandboxed
// document's origin is "null", but its host still reaches the server.
const char* const page_helpers = R"js(
function report(value) {
  return fetch('https://' + location.host + '/__report',
               { method: 'POST', mode: 'cors', body: JSON.stringify(value) });
}
function sleep(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
async function until(predicate, ms) {
  for (let waited = 0; !predicate() && waited < ms; waited += 50) await sleep(50);
  return predicate();
}
)js";

std::string page(const std::string& script, const std::string& body = {}) {
    return "<!doctype html><html><head><meta charset=utf-8><script>" + std::string(page_helpers) +
           "</script></head><body>" + body + "<script>" + script + "</script></body></html>";
}

class ScriptWindow : public ::testing::Test {
protected:
    void SetUp() override {
        QOVRA_REQUIRE_SANDBOX();
        test::StandIn::clear();
        auto server = test::HttpsServer::start();
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
    }

    void TearDown() override {
        if (program_)
            (void)program_->stop(2s);
    }

    void serve(const std::string& path, const test::Reply& reply) {
        auto routed = server_->set_route(path, reply);
        ASSERT_TRUE(routed) << routed.error();
    }

    // The program on its built-in panel address, with shared sign-in off and no locale.
    void start_program(std::optional<std::string> path_variable = std::nullopt) {
        std::vector<std::pair<std::string, std::string>> env;
        if (path_variable)
            env.emplace_back("PATH", *path_variable);
        auto child = e2e::start_program(QOVRA_PROGRAM, std::move(env));
        ASSERT_TRUE(child) << child.error();
        program_.emplace(std::move(*child));
    }

    // The first `count` reports, parsed; fails the test when they do not all arrive.
    std::vector<json> reports(std::size_t count, std::chrono::milliseconds timeout = 30s) {
        const bool arrived = server_->wait_for_reports(count, timeout);
        std::vector<json> parsed;
        for (const auto& text : server_->reports()) {
            auto value = json::parse(text, nullptr, false);
            parsed.push_back(value.is_discarded() ? json(text) : value);
        }
        EXPECT_TRUE(arrived) << "reports: " << json(parsed) << "\nprogram: "
                             << (program_ ? program_->stderr_text() : "not started");
        return parsed;
    }

    std::optional<test::HttpsServer> server_;
    std::optional<test::ChildProcess> program_;
};

std::string describe(const std::vector<Argv>& calls) {
    std::ostringstream out;
    for (const auto& argv : calls)
        out << json(argv) << "\n";
    return out.str();
}

// --- Desktop bridge ---------------------------------------------------------------------------

// A frame that speaks and pings its parent, then reports whether a pong came back.
const char* const speaking_frame = R"js(
const name = new URLSearchParams(location.search).get('name');
let pong = null;
addEventListener('message', function (event) {
  if (event.data && event.data.type === 'qovra.tts.pong') pong = event.origin;
});
parent.postMessage({ type: 'qovra.tts.speak', text: 'from ' + name }, '*');
parent.postMessage({ type: 'qovra.tts.ping' }, '*');
sleep(1500)
  .then(function () { return report({ frame: name, pong: pong }); })
  .then(function () { parent.postMessage('reported', '*'); });
)js";

const char* const bridge_panel = R"js(
let pongs = [], frames_reported = 0;
addEventListener('message', function (event) {
  if (event.data && event.data.type === 'qovra.tts.pong') pongs.push(event.origin);
  if (event.data === 'reported') frames_reported++;
});
(async function () {
  const seen = { desktop: window.__QOVRA_DESKTOP__ === true };
  // The first ping starts this document's only probe; the speak queued right behind it arrives
  // while that probe is unanswered and must be dropped.
  postMessage({ type: 'qovra.tts.ping' }, '*');
  postMessage({ type: 'qovra.tts.speak', text: 'during the probe' }, '*');
  seen.first_pong = await until(function () { return pongs.length === 1; }, 5000);
  seen.pong_origin = pongs[0];

  postMessage({ type: 'qovra.tts.speak', text: '  -r 100 salam  ', lang: 'fa-IR', rate: 1.5 }, '*');
  await sleep(400);
  postMessage({ type: 'qovra.tts.stop' }, '*');
  await sleep(400);

  const malformed = [null, 0, 'qovra.tts.speak', { text: 'no type' },
                     { type: 7, text: 'number type' },
                     { type: 'QOVRA.TTS.SPEAK', text: 'upper case' },
                     { type: 'qovra.tts.speaking', text: 'unknown type' },
                     { type: 'qovra.tts.speak', text: 42 },
                     { type: 'qovra.tts.speak', text: ' '.repeat(600) + 'beyond the cut' }];
  for (const data of malformed) postMessage(data, '*');

  const frames = [['evil', 'https://evil.test'], ['sub', 'https://sub.' + DOMAIN],
                  ['sandboxed', location.origin]];
  for (const [name, origin] of frames) {
    const frame = document.createElement('iframe');
    if (name === 'sandboxed') frame.sandbox = 'allow-scripts';
    frame.src = origin + '/e2e/frame?name=' + name;
    document.body.appendChild(frame);
  }
  // The last speak goes out once every frame has had its say.
  await until(function () { return frames_reported === 3; }, 15000);
  postMessage({ type: 'qovra.tts.speak', text: 'end' }, '*');
  await sleep(500);
  seen.pongs = pongs.length;
  report(seen);
})();
)js";

TEST_F(ScriptWindow, BridgeSpeaksForTrustedMessagesOnly) {
    serve(e2e::panel_path(),
          test::Reply::html(page("const DOMAIN = '" + domain + "';\n" + bridge_panel)));
    serve("/e2e/frame", test::Reply::html(page(speaking_frame)));
    start_program();

    // The panel's report and one from each of the three frames.
    auto seen = reports(4);
    ASSERT_EQ(seen.size(), 4u);
    std::map<std::string, json> by_frame;
    json top;
    for (const auto& report : seen) {
        if (report.contains("frame"))
            by_frame[report["frame"].get<std::string>()] = report;
        else
            top = report;
    }
    ASSERT_TRUE(top.is_object()) << json(seen);
    EXPECT_EQ(top["desktop"], true);
    EXPECT_EQ(top["first_pong"], true) << top;
    EXPECT_EQ(top["pong_origin"], build::platform_origin);
    EXPECT_EQ(top["pongs"], 1) << "pings go unanswered only when refused";
    EXPECT_EQ(by_frame["sub"]["pong"], build::platform_origin) << json(seen);
    EXPECT_EQ(by_frame["evil"]["pong"], nullptr) << json(seen);
    EXPECT_EQ(by_frame["sandboxed"]["pong"], nullptr) << json(seen);

    const Argv end{"-r", "0", "-l", "fa", "--", "end"};
    test::wait_until(
        [&] {
            auto calls = test::StandIn::calls("spd-say");
            return std::find(calls.begin(), calls.end(), end) != calls.end();
        },
        10s);
    // A speaking process is not waited for, so its record may land after the next cancel.
    std::this_thread::sleep_for(500ms);
    const auto calls = test::StandIn::calls("spd-say");
    EXPECT_THAT(calls, ::testing::UnorderedElementsAreArray(std::vector<Argv>{
                           {"-C"},
                           {"-r", "50", "-l", "fa", "--", "-r 100 salam"},
                           {"-C"}, // the stop message
                           {"-C"},
                           {"-r", "0", "-l", "fa", "--", "from sub"},
                           {"-C"},
                           end,
                       }))
        << describe(calls);
}

// --- Launcher guard ---------------------------------------------------------------------------

// Counts its own loads in this window's session storage and goes to the launcher page until the
// fifth load.
const char* const bouncing_panel = R"js(
const loads = Number(sessionStorage.getItem('e2e.loads') || 0) + 1;
sessionStorage.setItem('e2e.loads', String(loads));
report({ page: 'panel', loads: loads, href: location.href,
         record: JSON.parse(sessionStorage.getItem('qovra.scope.bounce')) })
  .then(function () { if (loads <= 4) location.href = '/'; });
)js";

// A landing the guard bounces is replaced long before this page reports; the one it leaves
// alone reports, waits out the bounce window once and lands again.
const char* const launcher_page = R"js(
sleep(3000).then(async function () {
  let record = null, storage = 'works';
  try { record = JSON.parse(sessionStorage.getItem('qovra.scope.bounce')); }
  catch (error) { storage = 'throws'; }
  await report({ page: 'launcher', href: location.href, record: record, storage: storage,
                 at: Date.now() });
  if (storage === 'works' && !sessionStorage.getItem('e2e.waited')) {
    sessionStorage.setItem('e2e.waited', '1');
    await sleep(15500);
    location.reload();
  }
});
)js";

TEST_F(ScriptWindow, GuardBouncesThreeTimesThenRestsUntilTheWindowPasses) {
    serve(e2e::panel_path(), test::Reply::html(page(bouncing_panel)));
    serve("/", test::Reply::html(page(launcher_page)));
    start_program();

    auto seen = reports(6, 60s);
    ASSERT_EQ(seen.size(), 6u) << json(seen);
    for (int load = 1; load <= 4; ++load) {
        const auto& report = seen[std::size_t(load - 1)];
        EXPECT_EQ(report["page"], "panel") << report;
        EXPECT_EQ(report["loads"], load);
        EXPECT_EQ(report["href"], panel) << "back on the start address";
        if (load == 1)
            EXPECT_EQ(report["record"], nullptr);
        else
            EXPECT_EQ(report["record"]["n"], load - 1) << report;
    }
    // The fourth landing within the window stays on the launcher page.
    EXPECT_EQ(seen[4]["page"], "launcher") << seen[4];
    EXPECT_EQ(seen[4]["href"], "https://" + panel_host + "/");
    EXPECT_EQ(seen[4]["record"]["n"], 3);
    // Once the last bounce is 15 s old, the count starts again.
    EXPECT_EQ(seen[5]["page"], "panel") << seen[5];
    EXPECT_EQ(seen[5]["loads"], 5);
    EXPECT_EQ(seen[5]["record"]["n"], 1) << seen[5];

    std::this_thread::sleep_for(1s);
    EXPECT_EQ(server_->reports().size(), 6u) << "no further landing";
}

// Carries the bounce count it arrived with back to the launcher page.
const char* const counting_panel = R"js(
const qvb = new URLSearchParams(location.search).get('qvb');
report({ page: 'panel', href: location.href })
  .then(function () { location.href = qvb ? '/?qvb=' + qvb : '/'; });
)js";

TEST_F(ScriptWindow, GuardCountsInTheAddressWhenSessionStorageFails) {
    serve(e2e::panel_path(), test::Reply::html(page(counting_panel)));
    // A sandboxed document has an opaque origin, and its session storage throws on access.
    serve("/", test::Reply::html(page(launcher_page))
                   .with_header("Content-Security-Policy", "sandbox allow-scripts"));
    start_program();

    auto seen = reports(4);
    ASSERT_EQ(seen.size(), 4u) << json(seen);
    EXPECT_EQ(seen[0]["href"], panel);
    EXPECT_EQ(seen[1]["href"], panel + "&qvb=1");
    EXPECT_EQ(seen[2]["href"], panel + "&qvb=2");
    EXPECT_EQ(seen[3]["page"], "launcher") << seen[3];
    EXPECT_EQ(seen[3]["storage"], "throws") << "the fixture must take storage away";
    EXPECT_EQ(seen[3]["href"], "https://" + panel_host + "/?qvb=2");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(server_->reports().size(), 4u) << "no further landing";
}

// --- Web-view hooks ---------------------------------------------------------------------------

// Asks for the location and for notifications, then, as a top page, lets an embedded frame of
// another host ask too; the panel-host page then goes on to the sibling origin.
const char* const asking_page = R"js(
function locate() {
  return new Promise(function (resolve) {
    if (!navigator.geolocation) return resolve('no geolocation');
    navigator.geolocation.getCurrentPosition(function () { resolve('position'); },
                                             function (error) { resolve(error.code); },
                                             { timeout: 3000 });
  });
}
async function ask() {
  const geolocation = await locate();
  const notification = typeof Notification === 'undefined'
      ? 'no notifications' : await Notification.requestPermission();
  return { host: location.host, top: window.top === window, geolocation: geolocation,
           notification: notification };
}
ask().then(async function (answer) {
  await report(answer);
  if (!answer.top) {
    parent.postMessage('asked', '*');
    return;
  }
  let asked = false;
  addEventListener('message', function (event) { if (event.data === 'asked') asked = true; });
  const frame = document.createElement('iframe');
  frame.allow = 'geolocation';
  frame.src = (location.host === PANEL_HOST ? 'https://evil.test' : PANEL_ORIGIN) + '/e2e/ask';
  document.body.appendChild(frame);
  await until(function () { return asked; }, 10000);
  if (location.host === PANEL_HOST) location.href = SIBLING + '/e2e/ask';
});
)js";

TEST_F(ScriptWindow, LocationForTheStartHostOnlyAndNotificationsForNobody) {
    const std::string script = "const PANEL_HOST = '" + panel_host + "', PANEL_ORIGIN = '" +
                               std::string(build::platform_origin) + "', SIBLING = '" + sibling +
                               "';\n" + asking_page;
    serve(e2e::panel_path(), test::Reply::html(page(script)));
    serve("/e2e/ask", test::Reply::html(page(script)));
    start_program();

    auto seen = reports(4, 60s);
    ASSERT_EQ(seen.size(), 4u) << json(seen);
    // The window's top-level address decides, whatever frame asks. PERMISSION_DENIED is 1; an
    // allowed request ends in a position, 2 (no position source in the sandbox) or 3 (timeout).
    const std::string sibling_host = sibling.substr(std::string("https://").size());
    struct Asker {
        std::string host;
        bool top;
        bool located;
    };
    const Asker askers[] = {{panel_host, true, true},
                            {"evil.test", false, true},
                            {sibling_host, true, false},
                            {panel_host, false, false}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(seen[i].dump());
        EXPECT_EQ(seen[i]["host"], askers[i].host);
        EXPECT_EQ(seen[i]["top"], askers[i].top);
        const auto& geolocation = seen[i]["geolocation"];
        if (askers[i].located)
            EXPECT_TRUE(geolocation.is_string() ? geolocation == "position" : geolocation != 1);
        else
            EXPECT_EQ(geolocation, 1);
        EXPECT_EQ(seen[i]["notification"], "denied");
    }
}

// --- Speech commands without a speaker ----------------------------------------------------------

const char* const direct_commands = R"js(
(async function () {
  const results = {};
  const calls = [['available', 'tts_available', {}],
                 ['speak', 'tts_speak', { text: 'salam', lang: 'fa-IR', rate: 1 }],
                 ['speak_blank', 'tts_speak', { text: '   ' }],
                 ['stop', 'tts_stop', {}]];
  for (const [name, command, args] of calls) {
    try {
      results[name] = { ok: true, value: await window.__QOVRA_NATIVE__.invoke(command, args) };
    } catch (error) {
      results[name] = { ok: false, error: String(error) };
    }
  }
  let pong = false;
  addEventListener('message', function (event) {
    if (event.data && event.data.type === 'qovra.tts.pong') pong = true;
  });
  postMessage({ type: 'qovra.tts.ping' }, '*');
  await sleep(1500);
  results.pong = pong;
  report(results);
})();
)js";

TEST_F(ScriptWindow, SpeechCommandsWithoutSpdSay) {
    // The sandbox puts the stand-ins first on PATH; without that entry no spd-say is found.
    const std::string standins = test::sandbox_env().standins.string();
    std::string path;
    std::istringstream entries(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string entry; std::getline(entries, entry, ':');) {
        if (entry == standins || entry.empty())
            continue;
        if (std::filesystem::exists(std::filesystem::path(entry) / "spd-say"))
            GTEST_SKIP() << "a real spd-say is installed in " << entry;
        path += (path.empty() ? "" : ":") + entry;
    }
    serve(e2e::panel_path(), test::Reply::html(page(direct_commands)));
    start_program(path);

    auto seen = reports(1);
    ASSERT_EQ(seen.size(), 1u);
    const json expected = {
        {"available", {{"ok", true}, {"value", false}}},
        {"speak", {{"ok", false}, {"error", "no tts backend"}}},
        {"speak_blank", {{"ok", false}, {"error", "no tts backend"}}},
        {"stop", {{"ok", true}, {"value", nullptr}}},
        {"pong", false},
    };
    EXPECT_EQ(seen[0], expected) << seen[0].dump(2);
    EXPECT_TRUE(test::StandIn::calls("spd-say").empty());
}

} // namespace
} // namespace qovra::script_test
