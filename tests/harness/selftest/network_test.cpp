// The sandbox's network seen from a test: names, trust, the HTTPS stand-in and the recorders.
#include "curl_get.h"
#include "harness/harness.h"

#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using qovra::test::HttpsServer;
using qovra::test::Reply;

namespace {

class SandboxNetwork : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test starts with its own server and an
    // empty request log.
    void SetUp() override {
        QOVRA_REQUIRE_SANDBOX();
        auto started = HttpsServer::start();
        ASSERT_TRUE(started) << started.error();
        server_.emplace(std::move(*started));
    }

    // The path is appended as it stands, without escaping, so it must begin with "/" and may carry
    // a query or deliberate escapes such as "%2e".
    std::string url(std::string_view host, std::string_view path) const {
        return server_->origin(host) + std::string(path);
    }

    // Empty until SetUp has started a server. gtest does not run the test body when SetUp skips or
    // fails an assertion, so the bodies can use it unchecked.
    std::optional<HttpsServer> server_;
};

} // namespace

// Every name the sandbox maps resolves, is in the certificate, and is trusted by libcurl
// (OpenSSL) through the system bundle alone, with no CA option given.
TEST_F(SandboxNetwork, EveryPlatformHostIsReachableAndTrusted) {
    ASSERT_TRUE(server_->put_file("fixture.html", "<p>fixture</p>\n"));
    auto hosts = qovra::test::sandbox_env().hosts;
    // Without a fixed count, an empty or shortened list would let the loop below pass while
    // checking little or nothing.
    ASSERT_EQ(hosts.size(), 7u);
    for (const auto& host : hosts) {
        auto reply = qovra::test::curl_request(url(host, "/fixture.html"));
        EXPECT_EQ(reply.code, CURLE_OK) << host << ": " << reply.error;
        EXPECT_EQ(reply.status, 200) << host;
        EXPECT_EQ(reply.body, "<p>fixture</p>\n") << host;
        EXPECT_NE(reply.headers.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
        // The host filter is what keeps this at one. By path alone the count would grow by one
        // with each host, since they all ask the same server.
        auto seen = server_->requests_to("/fixture.html", host);
        EXPECT_EQ(seen.size(), 1u) << host;
    }
}

TEST_F(SandboxNetwork, CertificateOfAnUnknownAuthorityIsRefused) {
    auto env = qovra::test::sandbox_env();
    // Runs beside the fixture's server, hence the separate port.
    auto untrusted = HttpsServer::start(
        HttpsServer::Options().on_port(8443).with_cert(env.untrusted_cert, env.untrusted_key));
    ASSERT_TRUE(untrusted) << untrusted.error();
    auto reply = qovra::test::curl_request(untrusted->origin() + "/");
    EXPECT_EQ(reply.code, CURLE_PEER_FAILED_VERIFICATION) << reply.error;
    EXPECT_TRUE(untrusted->requests().empty());
}

TEST_F(SandboxNetwork, RecordsMethodPathHostHeadersAndExactBody) {
    // The JSON takes 7 bytes, then come 0xff, a NUL and "z": 10 in all. Without the length the
    // string would end before the NUL, at 8 bytes.
    std::string body("{\"a\":1}\xff\x00z", 10);
    auto reply = qovra::test::curl_request(
        url("sub." + qovra::test::sandbox_env().platform_domain, "/api/echo?x=1&y=%20"), "POST",
        body, {"X-Qovra-Test: yes", "Origin: null"});
    ASSERT_EQ(reply.code, CURLE_OK) << reply.error;
    // No route or file matches this path, yet the request must still be recorded.
    EXPECT_EQ(reply.status, 404);
    auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    // The recorded path is the raw target: the query stays and "%20" is not decoded. path_only()
    // cuts it at the question mark.
    EXPECT_EQ(request.path, "/api/echo?x=1&y=%20");
    EXPECT_EQ(request.path_only(), "/api/echo");
    EXPECT_EQ(request.host, "sub." + qovra::test::sandbox_env().platform_domain);
    // Sent as "X-Qovra-Test" and looked up in lower case, so this pins that header names match
    // without regard to case.
    EXPECT_EQ(request.header("x-qovra-test"), "yes");
    EXPECT_EQ(request.header("Content-Length"), "10");
    EXPECT_FALSE(request.header("X-Absent"));
    EXPECT_EQ(request.body, body);
    EXPECT_FALSE(request.report);
    EXPECT_GT(request.time, 0);

    server_->clear_requests();
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(SandboxNetwork, RoutesAreReadPerRequestAndAHostRouteWinsOverAPlainOne) {
    auto panel = qovra::test::sandbox_env().panel_host;
    // One path gets three sources: a file, a plain route and a route for the panel host. The steps
    // below peel them off in order of precedence, so the panel's answers go 202, 500 after the
    // change, 201 once its route is removed, and the file after all routes are cleared.
    ASSERT_TRUE(server_->put_file("api/thing", "from the docroot"));
    ASSERT_TRUE(server_->set_route("/api/thing", Reply::json("{\"any\":true}", 201)));
    ASSERT_TRUE(server_->set_route(panel + "/api/thing",
                                   Reply::text("panel", 202).with_header("X-Route", "panel")));

    struct Case {
        std::string host;
        long status;
        std::string body;
    };
    // "evil.test" has no route of its own and falls back to the plain one. The "?q" shows that a
    // query does not keep a route from matching.
    for (const Case& c : {Case{panel, 202, "panel"}, Case{"evil.test", 201, "{\"any\":true}"}}) {
        auto reply = qovra::test::curl_request(url(c.host, "/api/thing?q"));
        EXPECT_EQ(reply.status, c.status) << c.host;
        EXPECT_EQ(reply.body, c.body) << c.host;
    }
    EXPECT_NE(qovra::test::curl_request(url(panel, "/api/thing")).headers.find("X-Route: panel"),
              std::string::npos);

    // A changed reply takes effect at once; without routes the docroot answers again.
    ASSERT_TRUE(server_->set_route(panel + "/api/thing", Reply::text("down", 500)));
    EXPECT_EQ(qovra::test::curl_request(url(panel, "/api/thing")).status, 500);
    ASSERT_TRUE(server_->remove_route(panel + "/api/thing"));
    EXPECT_EQ(qovra::test::curl_request(url(panel, "/api/thing")).status, 201);
    ASSERT_TRUE(server_->clear_routes());
    EXPECT_EQ(qovra::test::curl_request(url(panel, "/api/thing")).body, "from the docroot");

    ASSERT_TRUE(server_->put_file("data/reply.json", "[1,2]"));
    // Reply::file takes the same relative path as put_file. The test sets no content type, yet
    // expects JSON below.
    ASSERT_TRUE(server_->set_route("/api/file", Reply::file("data/reply.json")));
    auto from_file = qovra::test::curl_request(url(panel, "/api/file"));
    EXPECT_EQ(from_file.body, "[1,2]");
    EXPECT_NE(from_file.headers.find("Content-Type: application/json"), std::string::npos);
}

TEST_F(SandboxNetwork, DocrootNeverServesOutsideItself) {
    ASSERT_TRUE(server_->put_file("index.html", "index"));
    EXPECT_EQ(qovra::test::curl_request(url("other.test", "/")).body, "index");
    // curl_request sends these paths unchanged, where libcurl would by default shorten
    // "/../routes.json" to "/routes.json". They try plain dots, encoded dots and an encoded slash.
    // The last is an ordinary missing file, so an escape attempt must look no different from a
    // simple miss.
    for (const char* path :
         {"/../routes.json", "/%2e%2e/routes.json", "/..%2froutes.json", "/missing.html"}) {
        auto reply = qovra::test::curl_request(url("other.test", path));
        EXPECT_EQ(reply.status, 404) << path;
    }
}

TEST_F(SandboxNetwork, ReportsAreRecordedAndAnsweredForAnyOrigin) {
    auto reply = qovra::test::curl_request(url("evil.test", "/__report"), "POST", "{\"ok\":true}",
                                           {"Content-Type: application/json"});
    ASSERT_EQ(reply.code, CURLE_OK) << reply.error;
    EXPECT_EQ(reply.status, 204);
    EXPECT_NE(reply.headers.find("Access-Control-Allow-Origin: *"), std::string::npos);
    // A browser sends this preflight before a page of another origin may post JSON, so it has to
    // succeed for such a page's report to arrive.
    auto preflight = qovra::test::curl_request(url("evil.test", "/__report"), "OPTIONS");
    EXPECT_EQ(preflight.status, 204);

    ASSERT_TRUE(server_->wait_for_reports(1, 5s));
    // The exact list also shows that the OPTIONS request was not counted as a report.
    EXPECT_EQ(server_->reports(), std::vector<std::string>{"{\"ok\":true}"});
    // No second report is coming, so this spends its full 100 ms and must then return false.
    EXPECT_FALSE(server_->wait_for_reports(2, 100ms));
}

// A reply held back does not hold back another connection, and a delayed body comes after
// its head: the slow request is still waiting while a second one is answered in full.
TEST_F(SandboxNetwork, SlowRepliesDoNotBlockOthers) {
    ASSERT_TRUE(server_->set_route("/slow-head", Reply::text("late").with_delay_head_ms(3000)));
    ASSERT_TRUE(server_->set_route("/slow-body", Reply::text("late").with_delay_body_ms(3000)));
    for (const char* path : {"/slow-head", "/slow-body"}) {
        // The explicit policy matters: a deferred task would not start before get(), and the wait
        // below would time out. The future's destructor joins the thread, so the captured
        // references stay valid even when an assertion leaves the loop early.
        auto slow = std::async(std::launch::async,
                               [&] { return qovra::test::curl_request(url("", path)); });
        // Makes sure the slow request has reached the server before the fast one is sent.
        // Otherwise the two might not overlap and the test would prove nothing.
        ASSERT_TRUE(server_->wait_for_request(path, 10s)) << path;
        auto fast = qovra::test::curl_request(url("", "/__report"), "POST", "fast");
        EXPECT_EQ(fast.status, 204);
        // A zero wait only polls. The reply is held for 3000 ms, so it must still be pending if
        // the fast request was not queued behind it.
        EXPECT_EQ(slow.wait_for(0ms), std::future_status::timeout) << path;
        auto late = slow.get();
        EXPECT_EQ(late.status, 200) << path;
        EXPECT_EQ(late.body, "late") << path;
    }
}

TEST(SandboxStandIns, RecordEveryCallWithExactArguments) {
    QOVRA_REQUIRE_SANDBOX();
    // Calls logged earlier in the same record directory would break the exact comparisons below.
    qovra::test::StandIn::clear();
    // Each entry would be damaged by a different shortcut in the recording: dropping empty
    // arguments, splitting at blanks or newlines, leaving quotes unescaped, or assuming valid
    // UTF-8. The last one resembles a log record itself.
    const std::vector<std::string> odd = {"-r",
                                          "-10",
                                          "",
                                          "two words",
                                          "quote\" back\\slash",
                                          "new\nline\ttab",
                                          "\xff\xfe not UTF-8",
                                          "\xd8\xa8\xd8\xb3\xd9\x85 UTF-8",
                                          "{\"argv\":[]}"};
    std::vector<std::string> argv = {"spd-say"};
    argv.insert(argv.end(), odd.begin(), odd.end());
    auto said = qovra::test::run_command(argv, 10s);
    ASSERT_TRUE(said) << said.error();
    EXPECT_TRUE(said->status.success()) << said->err;
    auto opened = qovra::test::run_command({"xdg-open", "https://example.org/a b"}, 10s);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(opened->status.success()) << opened->err;

    // The outer list holds calls and the inner one arguments. The expected value is odd and not
    // argv, so the program name is not part of a recorded call.
    EXPECT_EQ(qovra::test::StandIn::calls("spd-say"), std::vector<std::vector<std::string>>{odd});
    EXPECT_EQ(qovra::test::StandIn::calls("xdg-open"),
              std::vector<std::vector<std::string>>{{"https://example.org/a b"}});
    qovra::test::StandIn::clear("spd-say");
    EXPECT_TRUE(qovra::test::StandIn::calls("spd-say").empty());
    EXPECT_EQ(qovra::test::StandIn::calls("xdg-open").size(), 1u);
}

// The command never sees the real user's home, runtime directory, temporary files or display.
TEST(SandboxEnvironment, PrivateDirectoriesAndNoDisplayUnlessAskedFor) {
    QOVRA_REQUIRE_SANDBOX();
    auto run = std::filesystem::path(std::getenv("QOVRA_TEST_RUN_DIR"));
    for (const char* name : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        ASSERT_NE(value, nullptr) << name;
        // Each must sit directly in the run directory: "/run-x/home" has the parent "/run-x",
        // while a deeper path would fail.
        EXPECT_EQ(std::filesystem::path(value).parent_path(), run) << name;
        EXPECT_TRUE(std::filesystem::is_directory(value)) << name;
    }
    struct stat info {};
    ASSERT_EQ(::stat(std::getenv("XDG_RUNTIME_DIR"), &info), 0);
    // The mask drops the file type bits of st_mode. What remains must be 0700, access for the
    // owner alone, as the XDG rules ask of a runtime directory.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The display and keyring tests need these variables set, so this test cannot share one
    // sandbox run with them.
    EXPECT_EQ(std::getenv("DISPLAY"), nullptr);
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    EXPECT_EQ(std::string(std::getenv("PATH")).rfind(std::getenv("QOVRA_TEST_STANDINS"), 0), 0u);
}
