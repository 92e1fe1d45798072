// The platform client against a local HTTPS server on the platform host.
#include "harness/harness.h"
#include "qovra/build_config.h"
#include "qovra/signin/net/client.h"
#include "qovra/signin/net/exchanges.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace signin = qovra::signin;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qovra::test::HttpsServer;
using signin::NetError;

namespace {

// Exactly 16 bytes, a length the client accepts; the table of bad replies uses the same text one
// byte shorter.
const std::string ticket16 = "T234567890abcdef";

// Gives each test its own HTTPS server and client. A test sets the reply for a path, makes one
// client call, then checks both the result and the request that the server recorded.
class ClientTest : public testing::Test {
protected:
    void SetUp() override {
        QOVRA_REQUIRE_SANDBOX();
        auto started = HttpsServer::start();
        ASSERT_TRUE(started) << started.error();
        // The optional is empty until the start has succeeded. A fatal failure in SetUp keeps the
        // test body from running, so the bodies can use server_ without checking it.
        server_.emplace(std::move(*started));
    }
    // The loops below call this again for the same path and count on the newer reply taking the
    // place of the older one. A failed assertion here ends this helper, not the calling test.
    void route(const std::string& path, qovra::test::Reply reply) {
        ASSERT_TRUE(server_->set_route(path, reply));
    }
    qovra::test::Request only_request_to(const std::string& path) {
        const auto requests = server_->requests_to(path);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. With no
        // request a blank one is returned, so the caller's comparisons fail instead of reading an
        // empty list.
        EXPECT_EQ(requests.size(), 1u) << server_->server_errors();
        return requests.empty() ? qovra::test::Request{} : requests.front();
    }

    std::optional<HttpsServer> server_;
    const signin::HttpClient client_ = signin::signin_client();
};

// The timing tests rest on these limits: their delays of 5 and 11 seconds and their ceiling of
// 10.5 seconds are chosen around the 8-second ones, so a changed limit means changed delays.
TEST(SigninClient, HasTheUserAgentAndLimits) {
    const signin::HttpClient client = signin::signin_client();
    EXPECT_EQ(client.user_agent, "QovraDesktop-Signin/0.1.0");
    EXPECT_EQ(client.connect_timeout, 4s);
    EXPECT_EQ(client.head_timeout, 8s);
    EXPECT_EQ(client.body_timeout, 8s);
}

TEST_F(ClientTest, TicketRequestAsTheServerReceivesIt) {
    // The raw string ends just after the opening quote of the value, so the pieces join to
    // {"ticket":"T234567890abcdef"}.
    route("/api/sso/ticket", qovra::test::Reply::json(R"({"ticket":")" + ticket16 + "\"}"));
    const auto ticket = signin::request_ticket(client_, "acc.ess-token");
    ASSERT_TRUE(ticket) << signin::net_error_text(ticket.error());
    EXPECT_EQ(*ticket, ticket16);
    const auto request = only_request_to("/api/sso/ticket");
    EXPECT_EQ(request.method, "POST");
    // Compared as text, not as parsed JSON, so added spaces or a further key would fail.
    EXPECT_EQ(request.body, R"({"panel":"yorv-desktop"})");
    EXPECT_EQ(request.header("Authorization"), "Bearer acc.ess-token");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "QovraDesktop-Signin/0.1.0");
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.header("Host"), std::string(qovra::build::panel_host));
}

TEST_F(ClientTest, StatusesAndBodiesAreClassified) {
    struct Case {
        int status;
        std::string body;
        bool html;
        NetError expected;
    };
    // The status is judged before the body: 401 and 500 come with a ticket that would pass under
    // 200, and are still errors. 401 and 403 mean Refused, the other failing statuses here
    // Unavailable. A 2xx status whose body yields no ticket is a BadReply, as with the number
    // 1234567890123456, which has 16 digits but is not a string.
    const Case cases[] = {
        {401, R"({"ticket":"T234567890abcdef"})", false, NetError::Refused},
        {403, "{}", false, NetError::Refused},
        {402, "{}", false, NetError::Unavailable},
        {404, "{}", false, NetError::Unavailable},
        {500, R"({"ticket":"T234567890abcdef"})", false, NetError::Unavailable},
        {200, "<html><body>maintenance</body></html>", true, NetError::BadReply},
        {204, "", false, NetError::BadReply},
        {200, R"({"ticket":"T234567890abcde"})", false, NetError::BadReply}, // 15 bytes
        {200, R"({"ticket":1234567890123456})", false, NetError::BadReply},
        {200, R"(["T234567890abcdef"])", false, NetError::BadReply},
    };
    for (const Case& c : cases) {
        route("/api/sso/ticket", c.html ? qovra::test::Reply::html(c.body, c.status)
                                        : qovra::test::Reply::json(c.body, c.status));
        const auto ticket = signin::request_ticket(client_, "a");
        // The status and body are printed because all rows share one test, and the first one that
        // wrongly yields a ticket ends the loop.
        ASSERT_FALSE(ticket) << c.status << " " << c.body;
        EXPECT_EQ(ticket.error(), c.expected) << c.status << " " << c.body;
    }
}

TEST_F(ClientTest, RedeemTakesTheSessionFields) {
    route("/api/sso/client-session",
          qovra::test::Reply::json(
              R"({"user":{"id":"u-1","name":"x"},"token":"","refreshToken":"rt","extra":1})"));
    // The quote inside the ticket shows that the value is escaped: tick"et has to arrive as
    // tick\"et, or the body would not be valid JSON.
    const auto session = signin::redeem_ticket(client_, "tick\"et");
    ASSERT_TRUE(session) << signin::net_error_text(session.error());
    EXPECT_EQ(session->user_id, "u-1");
    EXPECT_EQ(session->token, "") << "an empty access token is accepted";
    EXPECT_EQ(session->refresh_token, "rt");
    const auto request = only_request_to("/api/sso/client-session");
    EXPECT_EQ(request.body, R"({"ticket":"tick\"et"})");
    // The ticket in the body is the sole credential here, unlike the ticket request, which carries
    // a bearer token.
    EXPECT_FALSE(request.header("Authorization"));
}

TEST_F(ClientTest, RedeemRefusesUnusableSessions) {
    // Each reply breaks one thing: an empty id, a numeric id, a user that is not an object, no
    // user, no token, a null refresh token. An empty id is refused although an empty access token
    // is accepted.
    const std::string replies[] = {
        R"({"user":{"id":""},"token":"t","refreshToken":"r"})",
        R"({"user":{"id":12},"token":"t","refreshToken":"r"})",
        R"({"user":"u","token":"t","refreshToken":"r"})",
        R"({"token":"t","refreshToken":"r"})",
        R"({"user":{"id":"u"},"refreshToken":"r"})",
        R"({"user":{"id":"u"},"token":"t","refreshToken":null})",
    };
    for (const std::string& reply : replies) {
        route("/api/sso/client-session", qovra::test::Reply::json(reply));
        const auto session = signin::redeem_ticket(client_, "t");
        ASSERT_FALSE(session) << reply;
        EXPECT_EQ(session.error(), NetError::BadReply) << reply;
    }
}

TEST_F(ClientTest, RefreshSendsTheStoredTokenAndTakesBothTokens) {
    route("/api/auth/refresh", qovra::test::Reply::json(R"({"token":"acc","refreshToken":"r2"})"));
    const auto refreshed = signin::refresh_session(client_, "abcdefghijklmnop");
    ASSERT_TRUE(refreshed) << signin::net_error_text(refreshed.error());
    EXPECT_EQ(refreshed->token, "acc");
    EXPECT_EQ(refreshed->refresh_token, "r2");
    // Asked before the loop below sends more requests to this path, since the helper demands
    // exactly one.
    EXPECT_EQ(only_request_to("/api/auth/refresh").body, R"({"refreshToken":"abcdefghijklmnop"})");

    // A missing refresh token, a token of the wrong type, and valid JSON that is not an object.
    // None may yield a half-filled session.
    for (const std::string reply :
         {R"({"token":"acc"})", R"({"token":5,"refreshToken":"r"})", R"("x")"}) {
        route("/api/auth/refresh", qovra::test::Reply::json(reply));
        const auto bad = signin::refresh_session(client_, "abcdefghijklmnop");
        ASSERT_FALSE(bad) << reply;
        EXPECT_EQ(bad.error(), NetError::BadReply) << reply;
    }
}

TEST_F(ClientTest, LogoutBodyIsSortedCompactAndItsReplyIsDropped) {
    // An error status together with a body that does not parse: neither may disturb the call, so
    // the test looks at the recorded request alone.
    route("/api/auth/logout", qovra::test::Reply::json("not json at all", 500));
    signin::logout_everywhere(client_, "abcdefghijklmnop");
    const auto request = only_request_to("/api/auth/logout");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, R"({"everywhere":true,"refreshToken":"abcdefghijklmnop"})");
}

TEST_F(ClientTest, LargeRefreshTokenGoesOutWhole) {
    route("/api/auth/refresh", qovra::test::Reply::json(R"({"token":"a","refreshToken":"b"})"));
    // With the 19 bytes of JSON around it the body has 4115 bytes, so one cut off at 4096 would
    // show in the comparison.
    const std::string token(4096, 'x');
    ASSERT_TRUE(signin::refresh_session(client_, token));
    EXPECT_EQ(only_request_to("/api/auth/refresh").body, R"({"refreshToken":")" + token + "\"}");
}

TEST_F(ClientTest, AccessTokenThatCannotBeAHeaderIsNeverSent) {
    route("/api/sso/ticket", qovra::test::Reply::json(R"({"ticket":")" + ticket16 + "\"}"));
    // A line break would begin a second header, and DEL and NUL are not allowed in a header value
    // either. The explicit length 3 matters: without it the string would end at the NUL and be a
    // plain, valid "a".
    for (const std::string& token :
         {std::string("a\r\nX-Injected: 1"), std::string("a\x7F"), std::string("a\0b", 3)}) {
        const auto ticket = signin::request_ticket(client_, token);
        ASSERT_FALSE(ticket);
        EXPECT_EQ(ticket.error(), NetError::Unavailable);
    }
    // The route would have answered with a good ticket, so the error came from the client itself,
    // before the token left the process.
    EXPECT_TRUE(server_->requests_to("/api/sso/ticket").empty());
    // A tab may stand in a header value.
    EXPECT_TRUE(signin::request_ticket(client_, "a\tb"));
}

TEST_F(ClientTest, BodyThatComesAfterEightSecondsIsABadReply) {
    auto reply = qovra::test::Reply::json(R"({"ticket":")" + ticket16 + "\"}");
    // The head comes at once and the body after 11 seconds, so it is the 8-second body limit that
    // runs out. Because a reply had already begun, the error is BadReply and not Unavailable.
    reply.delay_body_ms = 11000;
    route("/api/sso/ticket", reply);
    const auto start = Clock::now();
    const auto ticket = signin::request_ticket(client_, "a");
    const auto took = Clock::now() - start;
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::BadReply);
    EXPECT_GE(took, 8s);
    // Below the 11 seconds at which the body would arrive, so the client must have given up by
    // itself.
    EXPECT_LT(took, 10500ms);
}

// A single 8-second limit for the whole exchange would fail here.
TEST_F(ClientTest, BodyReadingGetsAFreshEightSecondsAfterASlowHead) {
    auto reply = qovra::test::Reply::json(R"({"ticket":")" + ticket16 + "\"}");
    reply.delay_head_ms = 5000;
    reply.delay_body_ms = 5000; // 10 s in all, but neither phase is over its limit
    route("/api/sso/ticket", reply);
    const auto ticket = signin::request_ticket(client_, "a");
    ASSERT_TRUE(ticket) << signin::net_error_text(ticket.error());
}

TEST_F(ClientTest, HeadThatComesAfterEightSecondsIsUnavailable) {
    auto reply = qovra::test::Reply::json(R"({"ticket":")" + ticket16 + "\"}");
    // The same delay as in the late-body test, but ahead of the head: with no status received, the
    // error is Unavailable.
    reply.delay_head_ms = 11000;
    route("/api/sso/ticket", reply);
    const auto start = Clock::now();
    const auto ticket = signin::request_ticket(client_, "a");
    const auto took = Clock::now() - start;
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::Unavailable);
    EXPECT_GE(took, 8s);
    EXPECT_LT(took, 10500ms);
}

TEST_F(ClientTest, RedirectToPlainHttpIsNotFollowed) {
    // A 307 asks for the same POST with the same body, so following it would send the refresh
    // token over an unencrypted connection.
    route("/api/auth/refresh",
          qovra::test::Reply{
              307, {{"Location", "http://127.0.0.1:9/api/auth/refresh"}}, "", {}, 0, 0});
    const auto refreshed = signin::refresh_session(client_, "abcdefghijklmnop");
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error(), NetError::Unavailable);
}

// A 308 also keeps method and body. The relative Location is resolved against the first request's
// address, so the origin stays the same, and the token must reach the second path unchanged.
TEST_F(ClientTest, RedirectOnTheSameOriginIsFollowedWithTheBody) {
    route("/api/auth/refresh",
          qovra::test::Reply{308, {{"Location", "/api/auth/refresh2"}}, "", {}, 0, 0});
    route("/api/auth/refresh2", qovra::test::Reply::json(R"({"token":"a","refreshToken":"b"})"));
    ASSERT_TRUE(signin::refresh_session(client_, "abcdefghijklmnop"));
    EXPECT_EQ(only_request_to("/api/auth/refresh2").body, R"({"refreshToken":"abcdefghijklmnop"})");
}

// Stands outside the fixture so that no server is started.
TEST(ClientWithoutServer, NothingListeningIsUnavailable) {
    QOVRA_REQUIRE_SANDBOX();
    const auto start = Clock::now();
    const auto ticket = signin::request_ticket(signin::signin_client(), "a");
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::Unavailable);
    // Leaves a second above the 4-second connect limit, so the test holds whether the connection
    // is refused at once or runs into that limit.
    EXPECT_LT(Clock::now() - start, 5s);
    signin::logout_everywhere(signin::signin_client(), "abcdefghijklmnop"); // no failure to see
}

TEST(ClientWithUntrustedServer, CertificateOutsideTheSystemStoreIsUnavailable) {
    QOVRA_REQUIRE_SANDBOX();
    const auto env = qovra::test::sandbox_env();
    HttpsServer::Options options;
    options.cert = env.untrusted_cert;
    options.key = env.untrusted_key;
    auto server = HttpsServer::start(options);
    ASSERT_TRUE(server) << server.error();
    // The route offers a good ticket, so the certificate is what makes the call fail.
    ASSERT_TRUE(server->set_route("/api/sso/ticket",
                                  qovra::test::Reply::json(R"({"ticket":")" + ticket16 + "\"}")));
    const auto ticket = signin::request_ticket(signin::signin_client(), "a");
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::Unavailable);
    // No request was recorded, so the handshake ended before the access token was sent.
    EXPECT_TRUE(server->requests_to("/api/sso/ticket").empty());
}

} // namespace
