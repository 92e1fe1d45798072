// Calls that the access table admits but that do not come from the program's own panel page:
// the main window on the sibling origin or on a platform subdomain, and a further window on the
// panel host. Real windows with the program's own context, access table and dispatcher.
#include "harness/harness.h"
#include "program_host.h"
#include "qovra/build_config.h"
#include "qovra/signin/vault.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

namespace qovra::signin_e2e {
namespace {

using framework::PageAddress;
using nlohmann::json;

// A refused call becomes a result with ok false, so one refusal does not stop the calls after it.
// The report is awaited before the page moves on to next, since leaving the page would end the
// script. The report address is absolute because the page also runs on other origins than the
// panel's.
const char* const probe_script = R"js(
window.addEventListener('DOMContentLoaded', async function () {
  async function call(command, args) {
    try {
      return { ok: true, value: await window.__QOVRA_NATIVE__.invoke(command, args || {}) };
    } catch (error) {
      return { ok: false, error: error };
    }
  }
  const results = {
    state: await call('qovra_signin_state'),
    mint: await call('qovra_signin_mint', { access: 'page-access' }),
    share: await call('qovra_signin_share', { ticket: 'ticket-from-page' }),
    forget_here: await call('qovra_signin_forget_here'),
    forget: await call('qovra_signin_forget'),
  };
  await fetch(window.__probe_report, { method: 'POST', mode: 'cors',
    body: JSON.stringify({ href: location.href, results: results }) });
  const next = new URLSearchParams(location.search).get('next');
  if (next)
    location.href = next;
});
)js";

std::string probe_page() {
    return std::string("<!doctype html><meta charset=utf-8><script>") + probe_script +
           "</script><body>probe</body>";
}

TEST(SigninOwnPage, AdmittedCallersOffTheOwnPageGetNo) {
    QOVRA_REQUIRE_SANDBOX();
    auto temp = test::TempDir::create("signin-own-page");
    ASSERT_TRUE(temp);
    ::setenv("QOVRA_SIGNIN_DIR", (temp->path() / "signin").c_str(), 1);
    ::unsetenv("QOVRA_SHARED_SIGNIN");
    // The expected false from forget depends on there being no record, so one left by an earlier
    // test has to go.
    ASSERT_TRUE(signin::vault_delete(signin::vault_target()));

    auto server = test::HttpsServer::start();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(server->set_route("/e2e/probe.html", test::Reply::html(probe_page())));
    ASSERT_TRUE(server->set_route("/api/auth/logout", test::Reply::json("{}")));

    const std::string subdomain =
        "https://sub." + std::string(build::platform_domain) + "/e2e/probe.html";
    // One window covers two addresses: it reports from the sibling origin, then follows next to
    // the subdomain. The inner address can stand unescaped because it has no query or fragment of
    // its own.
    const std::string sibling =
        std::string(build::sibling_origin) + "/e2e/probe.html?next=" + subdomain;
    const std::string further = std::string(build::platform_origin) + "/e2e/probe.html";
    // dump() quotes and escapes the address, which makes it a valid JavaScript string literal.
    const std::string globals =
        "window.__probe_report = " + json(startup_test::report_address()).dump() + ";";

    startup_test::ProgramHostOptions options;
    options.server = &*server;
    // Two come from the main window, before and after it follows next, and one from the further
    // window.
    options.reports = 3;
    options.setup = [&](framework::Application& app) -> std::expected<void, std::string> {
        // Only the first element names its type; that fixes the list's element type, and the
        // second pair converts to it.
        for (const auto& [label, address] :
             {std::pair<std::string, std::string>{"main", sibling}, {"qovra-battle-1", further}}) {
            auto window = app.build_window(
                startup_test::probe_window(label, PageAddress::external(address), globals));
            if (!window)
                return std::unexpected(window.error());
        }
        return {};
    };
    const auto outcome = startup_test::run_program_host(std::move(options));
    ASSERT_EQ(outcome.error, "");
    ASSERT_FALSE(outcome.timed_out) << server->server_errors();

    // The two windows load independently, so the order of the reports is not fixed and each is
    // looked up by its address. The sibling's key includes its query, because location.href does.
    std::map<std::string, json> by_address;
    for (const auto& report : outcome.reports)
        by_address[report.value("href", "")] = report.value("results", json());
    // The whole result is compared, so a call that fails with some other error does not pass for
    // this refusal.
    const json no = {{"ok", false}, {"error", "no"}};
    for (const std::string& address : {sibling, subdomain, further}) {
        SCOPED_TRACE(address);
        ASSERT_TRUE(by_address.contains(address));
        const json& r = by_address[address];
        EXPECT_EQ(r["state"], no);
        EXPECT_EQ(r["mint"], no);
        EXPECT_EQ(r["share"], no);
        EXPECT_EQ(r["forget_here"], no);
        // The one sign-in command that any admitted caller may use.
        EXPECT_EQ(r["forget"], (json{{"ok", true}, {"value", false}}));
    }
    // A mint asks for a ticket and then redeems it, and a share redeems the one it was given. No
    // request to either address means that the refusal came before any exchange.
    EXPECT_TRUE(server->requests_to("/api/sso/ticket").empty());
    EXPECT_TRUE(server->requests_to("/api/sso/client-session").empty());
}

} // namespace
} // namespace qovra::signin_e2e
