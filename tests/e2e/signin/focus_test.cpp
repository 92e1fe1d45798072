// The sign-out check on the main window's focus, on its own (no watch thread): a newer marker
// clears the window's data and reloads the start address when the window gains focus, once.
#include "harness/harness.h"
#include "program_host.h"
#include "qovra/build_config.h"
#include "qovra/signin/directory.h"
#include "signin/signout_watch.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace qovra::signin_e2e {
namespace {

using namespace std::chrono_literals;
using framework::PageAddress;
using nlohmann::json;

// Every load leaves c=1 behind after reading the earlier cookies. An empty cookie_before on the
// second load is therefore proof that the clearing came before the reload.
const char* const page_script = R"js(
window.addEventListener('DOMContentLoaded', async function () {
  const before = document.cookie;
  document.cookie = 'c=1; path=/; max-age=3600; secure';
  await fetch('/__report', { method: 'POST', body: JSON.stringify({ cookie_before: before }) });
});
)js";

TEST(SigninFocusCheck, GainingFocusActsOnceOnANewerMarker) {
    QOVRA_REQUIRE_SANDBOX();
    auto temp = test::TempDir::create("signin-focus");
    ASSERT_TRUE(temp);
    const auto dir = temp->path() / "signin";
    std::filesystem::create_directories(dir);
    ::setenv("QOVRA_SIGNIN_DIR", dir.c_str(), 1);
    ::unsetenv("QOVRA_SHARED_SIGNIN");
    // The stored time and the marker start out equal at 100, so the first gain of focus finds
    // nothing newer. The value is global to this process, in which the host runs too, so it is set
    // here whatever its earlier content.
    signin::last_signed_out_at.store(100);
    ASSERT_TRUE(test::write_file_atomically(dir / "signed-out-at", "100\n"));

    auto server = test::HttpsServer::start();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(server->set_route("/e2e/focus.html",
                                  test::Reply::html(std::string("<!doctype html><script>") +
                                                    page_script + "</script>focus")));
    const std::string start = std::string(build::platform_origin) + "/e2e/focus.html";

    // Declared out here because the setup callback starts it and the join comes after the host has
    // returned.
    std::thread driver;
    startup_test::ProgramHostOptions options;
    options.server = &*server;
    options.reports = 3; // never reached: the check acts only once
    options.timeout = 8s;
    options.setup = [&](framework::Application& app) -> std::expected<void, std::string> {
        auto main =
            app.build_window(startup_test::probe_window("main", PageAddress::external(start)));
        if (!main)
            return std::unexpected(main.error());
        // This window exists only to take the focus away from the main one; the check is set on
        // main alone.
        auto other = app.build_window(startup_test::probe_window(
            "qovra-game", PageAddress::external(std::string(build::platform_origin) + "/x")));
        if (!other)
            return std::unexpected(other.error());
        signin_shell::on_focus_check_signed_out(*main, start);
        // The window handles are copied because the callback's locals end when it returns. The
        // server is held by reference, which the join further down makes valid.
        driver = std::thread([main = *main, other = *other, &server]() mutable {
            // Main can gain focus only after losing it, so the other window goes first, and the
            // pause gives the window system time to make the change.
            auto toggle = [&] {
                (void)other.set_focus();
                std::this_thread::sleep_for(300ms);
                (void)main.set_focus();
            };
            if (!server->wait_for_reports(1, 10s))
                return;
            toggle(); // nothing newer yet
            // Lets the first check finish while the marker still says 100; otherwise that check
            // might already read 200.
            std::this_thread::sleep_for(700ms);
            (void)test::write_file_atomically(
                std::filesystem::path(std::getenv("QOVRA_SIGNIN_DIR")) / "signed-out-at", "200\n");
            // Now 200 is newer than 100, so this gain of focus clears the data and causes the
            // second report.
            toggle();
            if (!server->wait_for_reports(2, 5s))
                return;
            // The marker is still 200 and so is the stored time, so neither this gain of focus nor
            // the one after it may act.
            toggle();
            std::this_thread::sleep_for(300ms);
            toggle();
        });
        return {};
    };
    testing::internal::CaptureStderr();
    const auto outcome = startup_test::run_program_host(std::move(options));
    const std::string log = testing::internal::GetCapturedStderr();
    // The thread is not joinable if setup failed before starting it. The join has to come before
    // the assertions: an early return would destroy a running std::thread, which ends the process.
    if (driver.joinable())
        driver.join();
    ASSERT_EQ(outcome.error, "");
    ASSERT_EQ(outcome.reports.size(), 2u) << log;
    EXPECT_EQ(outcome.reports[0]["cookie_before"], "");
    EXPECT_EQ(outcome.reports[1]["cookie_before"], "") << "the reload comes after the clearing";
    EXPECT_EQ(signin::last_signed_out_at.load(), 200);
    const std::string line =
        "[qovra-signin] " + std::string(signin_shell::signed_out_elsewhere_message);
    const auto first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    // Searching from one past the first hit finds a second copy of the message, if there is one.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "acted on once";
}

} // namespace
} // namespace qovra::signin_e2e
