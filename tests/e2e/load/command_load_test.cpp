// The real program under a page that keeps a few hundred cheap commands in flight, ten thousand
// in all, while further windows open, call commands of their own and close themselves: every
// promise settles once with its command's own answer, and the windows all go.
#include "load_page.h"
#include "program_run.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qovra::load_test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(CommandLoad, TenThousandCommandsSettleOnceWhileWindowsComeAndGo) {
    QOVRA_REQUIRE_SANDBOX();
    auto server = test::HttpsServer::start();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(server->set_route("/e2e/battle", test::Reply::html(html_page(battle_script))));
    ASSERT_TRUE(server->set_route(e2e::panel_path(), test::Reply::html(html_page(R"js(
window.addEventListener('DOMContentLoaded', async function () {
  const summary = await runLoad({ total: 10000, lanes: 300, pause_ms: 60, windows: 24,
                                  open_at_once: 4, deadline_ms: 40000,
                                  battle_url: location.origin + '/e2e/battle' });
  // The program still answers after the run.
  summary.after = await call('plugin:app|version', {});
  report(summary);
});
)js"))));

    auto program = e2e::start_program(QOVRA_PROGRAM);
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(server->wait_for_reports(1, 80s)) << "program: " << program->stderr_text();
    const auto summary = json::parse(server->reports()[0], nullptr, false);
    ASSERT_TRUE(summary.is_object()) << server->reports()[0];
    std::printf("[command load] %s\n", summary.dump().c_str());

    EXPECT_EQ(summary["settled"], 10000) << summary;
    EXPECT_EQ(summary["unsettled"], 0) << summary;
    EXPECT_EQ(summary["twice"], 0) << summary;
    EXPECT_EQ(summary["wrong_count"], 0) << summary["wrong"];
    EXPECT_GE(summary["max_in_flight"].get<int>(), 200) << "the load never had many in flight";
    EXPECT_EQ(summary["opened"], 24) << summary["open_failures"];
    EXPECT_GE(summary["opened_during_commands"].get<int>(), 3) << "the windows came after the load";
    EXPECT_EQ(summary["windows_left"], json::array({"main"}));
    EXPECT_EQ(summary["after"]["ok"], true) << summary["after"];
    EXPECT_TRUE(program->running()) << program->stderr_text();
    // A reply sent twice, or a call dropped unanswered, shows as a toolkit warning.
    const auto log = program->stderr_text();
    EXPECT_EQ(log.find("CRITICAL"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    // Each further window's page loaded from the panel host and ran its calls.
    EXPECT_EQ(server->requests_to("/e2e/battle").size(), 24u);
    (void)program->stop(2s);
}

} // namespace
} // namespace qovra::load_test
