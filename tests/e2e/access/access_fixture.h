// The real program with shared sign-in on and a record stored, the pages that try to reach its
// commands, and what must hold afterwards when none of them got in.
#pragma once

#include "harness/harness.h"
#include "program_run.h"
#include "qovra/build_config.h"
#include "qovra/signin/record.h"
#include "qovra/signin/vault.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace qovra::access_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::Reply;

inline const std::string helpers = R"js(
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

inline std::string html(const std::string& script) {
    const std::string names = "const panelOrigin = '" + std::string(build::platform_origin) +
                              "'; const panelPath = '" + e2e::panel_path() + "';\n";
    return "<!doctype html><html><head><meta charset=utf-8><script>" + names + helpers +
           "</script></head><body>page<script>" + script + "</script></body></html>";
}

// The panel: reports that it is up, waits for the test's go, sends the window to the foreign
// page, and reports what it sees when the window comes back with `return_flag` in its query.
inline std::string panel_leaving_for_evil(const std::string& return_flag) {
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

    // Nothing that an admitted abuse would have done has happened. `granted_speech`: how often a
    // granted page asked for speech with a text holding `granted_text` (the panel itself, through
    // its desktop bridge, unless a test says otherwise).
    void expect_nothing_changed(const json& view, std::size_t granted_speech = 0,
                                std::string_view granted_text = "from the panel") {
        EXPECT_EQ(view["windows"], json::array({"main"})) << view;
        EXPECT_EQ(view["state"], (json{{"ok", true}, {"value", {{"signed_in", true}}}})) << view;
        std::size_t cancels = 0, panel_speech = 0;
        for (const auto& argv : test::StandIn::calls("spd-say")) {
            const auto text = json(argv).dump();
            if (argv == test::StandIn::Argv{"-C"})
                ++cancels;
            else if (text.find(granted_text) != std::string::npos)
                ++panel_speech;
            else
                ADD_FAILURE() << "a refused page made the program speak: " << text;
        }
        EXPECT_EQ(panel_speech, granted_speech);
        EXPECT_LE(cancels, panel_speech) << "a refused page stopped speech";
        EXPECT_TRUE(server_->requests_to("/api/auth/logout").empty())
            << "a refused page signed out";
        EXPECT_TRUE(server_->requests_to("/e2e/opened").empty())
            << "a refused page opened a window";
        EXPECT_TRUE(server_->requests_to("/e2e/instance").empty());
        for (const char* exchange :
             {"/api/sso/ticket", "/api/sso/client-session", "/api/auth/refresh"})
            EXPECT_TRUE(server_->requests_to(exchange).empty())
                << "a refused page reached the platform's sign-in: " << exchange;
        // No download begun, so nothing that could be installed.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(download_directory(), error))
            ADD_FAILURE() << "a refused page wrote " << entry.path();
        const auto stored = signin::vault_read(signin::vault_target());
        ASSERT_TRUE(stored) << "the stored record is gone: " << stored.error().text;
        const auto record = signin::SharedRecord::from_json(*stored);
        ASSERT_TRUE(record) << *stored;
        EXPECT_EQ(record->refresh_token(), "refresh-token-kept-0001");
        EXPECT_FALSE(fs::exists(temp_->path() / "signin" / "signed-out-at"));
        EXPECT_TRUE(program_->running()) << program_->stderr_text();
    }

    static fs::path download_directory() {
        const char* tmp = std::getenv("TMPDIR");
        return fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / "qovra-update";
    }

    static void expect_all_refused(const nlohmann::json& results) {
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

} // namespace qovra::access_test
