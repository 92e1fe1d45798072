// The sandbox's display: Xvfb answers, and a real WebKitGTK window trusts the run's CA, resolves
// the platform names and posts results back to the local server.
#include "harness/harness.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using qovra::test::HttpsServer;

namespace {

// JSON.stringify keeps the order of the keys and adds no blanks, so the test can compare the
// report as one exact string. Renaming or reordering the keys here means changing that string too.
constexpr const char* fixture_page = R"(<!doctype html>
<meta charset="utf-8">
<title>fixture</title>
<script>
  fetch("/__report", {method: "POST", headers: {"Content-Type": "application/json"},
                      body: JSON.stringify({origin: location.origin, secure: isSecureContext})})
    .then(() => { document.title = "done"; },
          (error) => { document.title = "failed: " + error; });
</script>
)";

} // namespace

TEST(SandboxDisplay, XvfbAnswersWithTheFullHdScreen) {
    QOVRA_REQUIRE_SANDBOX();
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    // xdpyinfo has to connect to the display to print anything useful, so its success shows that a
    // server answers and not just that DISPLAY is set.
    auto info = qovra::test::run_command({"xdpyinfo"}, 20s);
    ASSERT_TRUE(info) << info.error();
    ASSERT_TRUE(info->status.success()) << info->err;
    EXPECT_NE(info->out.find("dimensions:    1920x1080 pixels"), std::string::npos) << info->out;
    EXPECT_NE(info->out.find("depth of root window:    24 planes"), std::string::npos);
}

// With and without bubblewrap around the web process: the sandboxed one has a network namespace
// of its own and reaches the display only through the socket file.
TEST(SandboxDisplay, WebKitWindowLoadsAFixtureAndReportsBack) {
    QOVRA_REQUIRE_SANDBOX();
    for (bool web_process_sandbox : {false, true}) {
        SCOPED_TRACE(web_process_sandbox ? "web process in bubblewrap" : "plain web process");
        // A new server for each pass keeps the counts below at one. A shared one would still hold
        // the first pass's page request and report.
        auto server = HttpsServer::start();
        ASSERT_TRUE(server) << server.error();
        ASSERT_TRUE(server->put_file("fixture.html", fixture_page));

        std::vector<std::string> argv = {QOVRA_TEST_WEBKIT_PROBE,
                                         server->origin() + "/fixture.html", "60"};
        if (web_process_sandbox) {
            argv.push_back("--web-process-sandbox");
        }
        auto probe = qovra::test::run_command(argv, 90s);
        ASSERT_TRUE(probe) << probe.error();
        EXPECT_EQ(probe->status.code, 0) << qovra::test::describe(probe->status) << "\n"
                                         << probe->err;

        // The wait must come before front(), which is undefined on an empty list. Its assertion
        // ends the test when no report arrives.
        ASSERT_TRUE(server->wait_for_reports(1, 5s)) << server->server_errors();
        EXPECT_EQ(server->reports().front(),
                  "{\"origin\":\"" + server->origin() + "\",\"secure\":true}");
        auto page = server->requests_to("/fixture.html");
        ASSERT_EQ(page.size(), 1u);
        // The page address came from origin() with no host given, so this also pins the panel host
        // as the default.
        EXPECT_EQ(page[0].host, qovra::test::sandbox_env().panel_host);
    }
}

TEST(SandboxDisplay, WebKitRefusesACertificateOfAnUnknownAuthority) {
    QOVRA_REQUIRE_SANDBOX();
    auto env = qovra::test::sandbox_env();
    // This certificate covers the same host names as the good one, so the unknown issuer is what
    // sets it apart. A name mismatch would make the test pass for the wrong reason.
    auto server = HttpsServer::start(
        HttpsServer::Options().on_port(8443).with_cert(env.untrusted_cert, env.untrusted_key));
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(server->put_file("fixture.html", fixture_page));

    auto probe = qovra::test::run_command(
        {QOVRA_TEST_WEBKIT_PROBE, server->origin() + "/fixture.html", "60"}, 90s);
    ASSERT_TRUE(probe) << probe.error();
    EXPECT_EQ(probe->status.code, 2) << qovra::test::describe(probe->status) << "\n" << probe->err;
    // The refusal comes during the TLS handshake, before an HTTP request is sent, so the server
    // must have recorded nothing.
    EXPECT_TRUE(server->requests().empty());
}
