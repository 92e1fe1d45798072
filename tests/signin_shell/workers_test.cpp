// The mint, adopt and forget workers against the real keyring and the platform on local HTTPS:
// what reaches the platform, what the vault holds afterwards, the reply and the one log line.
#include "qovra/signin/marker.h"
#include "signin/signin_workers.h"
#include "signin_fixture.h"

#include <string_view>

namespace qovra::signin_shell_test {
namespace {

const std::string ticket = "ticket-0123456789abcdef";
const std::string minted_user = "user-42";
// Contains ., +, / and =, so the test also shows that such characters pass through the reply and
// the record unchanged.
const std::string minted_token = "minted.refresh+token/0042==x";

// Builds a session reply without escaping, so the arguments must need none. The access token is a
// fixed word that tests can search for in the vault.
std::string session_json(std::string_view user_id, std::string_view refresh) {
    return std::string(R"({"user":{"id":")") + std::string(user_id) +
           R"("},"token":"session-access","refreshToken":")" + std::string(refresh) + "\"}";
}

// Calls the workers directly in the test process. All three routes answer with success by default;
// a test replaces the ones it wants to fail.
class WorkersTest : public SigninFixture {
protected:
    void SetUp() override {
        SigninFixture::SetUp();
        // The base SetUp may have stopped early and left server_ empty.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(
            server_->set_route("/api/sso/ticket", Reply::json(R"({"ticket":")" + ticket + "\"}")));
        ASSERT_TRUE(server_->set_route("/api/sso/client-session",
                                       Reply::json(session_json(minted_user, minted_token))));
        ASSERT_TRUE(server_->set_route("/api/auth/logout", Reply::json("{}")));
    }

    // Runs a worker and gives its result with what it wrote on standard error.
    template <class Worker>
    std::pair<signin_shell::WorkerResult, std::string> run(Worker worker) {
        // The capture covers the worker alone, so comparing the log for equality shows that it
        // wrote exactly one line.
        testing::internal::CaptureStderr();
        auto result = worker();
        return {std::move(result), testing::internal::GetCapturedStderr()};
    }
};

TEST_F(WorkersTest, MintTradesTheTokenForATicketAndStoresTheSession) {
    const auto [result, log] =
        run([&] { return signin_shell::mint_shared_record(dir_, "  page-access  "); });
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(*result);
    EXPECT_EQ(log, "[qovra-signin] mint: shared record written\n");

    const auto asked = server_->requests_to("/api/sso/ticket");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "POST");
    EXPECT_EQ(asked[0].body, R"({"panel":"yorv-desktop"})");
    // The header is "Bearer", one space and the token as passed, with its own two blanks on each
    // side. Blanks matter when deciding whether a token is empty, but they are not removed from
    // what is sent.
    EXPECT_EQ(asked[0].header("Authorization"), "Bearer   page-access  ")
        << "the token goes out with its blanks";
    const auto redeemed = server_->requests_to("/api/sso/client-session");
    ASSERT_EQ(redeemed.size(), 1u);
    // The ticket from the first reply is what gets redeemed, so the two exchanges have to run in
    // this order.
    EXPECT_EQ(redeemed[0].body, R"({"ticket":")" + ticket + "\"}");

    const auto record = vault_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id(), minted_user);
    EXPECT_EQ(record->refresh_token(), minted_token);
    EXPECT_EQ(vault_text()->find("session-access"), std::string::npos)
        << "the access token is never stored";
    EXPECT_FALSE(fs::exists(dir_ / "device.lock"));
}

TEST_F(WorkersTest, AdoptRedeemsTheTicketAsGiven) {
    store_record();
    const auto [result, log] =
        run([&] { return signin_shell::adopt_shared_record(dir_, " t-1 "); });
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(*result);
    EXPECT_EQ(log, "[qovra-signin] adopt: shared record written\n");
    // Adopt is handed a ticket and goes straight to the second exchange that mint also uses.
    EXPECT_TRUE(server_->requests_to("/api/sso/ticket").empty());
    const auto redeemed = server_->requests_to("/api/sso/client-session");
    ASSERT_EQ(redeemed.size(), 1u);
    // The ticket goes out with its blanks, and its length is not checked beforehand: five
    // characters are accepted here, while mint turns down a 15-byte ticket in a platform reply.
    EXPECT_EQ(redeemed[0].body, R"({"ticket":" t-1 "})");
    const auto record = vault_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id(), minted_user) << "the old record is replaced";
}

TEST_F(WorkersTest, BlankArgumentsAreRefusedBeforeTheLockAndTheNetwork) {
    store_record();
    const std::string before = *vault_text();
    const auto [mint, mint_log] =
        run([&] { return signin_shell::mint_shared_record(dir_, " \t\u00a0 "); });
    ASSERT_FALSE(mint);
    EXPECT_EQ(mint.error(), "bad-token");
    EXPECT_EQ(mint_log, "[qovra-signin] mint: bad-token\n");
    const auto [adopt, adopt_log] =
        run([&] { return signin_shell::adopt_shared_record(dir_, ""); });
    ASSERT_FALSE(adopt);
    EXPECT_EQ(adopt.error(), "bad-ticket");
    EXPECT_EQ(adopt_log, "[qovra-signin] adopt: bad-ticket\n");
    EXPECT_TRUE(server_->requests().empty()) << platform_path_requests();
    // Nothing in this test creates the directory, so its absence shows that the argument check
    // comes ahead of any work on disk.
    EXPECT_FALSE(fs::exists(dir_)) << "no lock was tried";
    EXPECT_EQ(vault_text(), before);
}

// One row of the table below. An unset reply stands for the normal success reply, and each row
// sets exactly one, which names the exchange that goes wrong.
struct PlatformFault {
    const char* name;
    std::optional<Reply> ticket_reply;
    std::optional<Reply> session_reply;
    // Expected twice: as the worker's error and as the end of its log line.
    const char* code;
    // 0 when the ticket exchange fails, because there is then nothing to redeem; 1 when the
    // session exchange itself is reached.
    std::size_t session_calls;
};

TEST_F(WorkersTest, PlatformFaultsGiveTheirCodeAndLeaveTheVaultAsItWas) {
    // Parentheses matter here: they give 65 times the letter u, while braces would give a string
    // of the two characters with the values 65 and 'u'.
    const std::string long_id(65, 'u');
    // The code tells where things stopped: "refused" for 401 and 403, "unavailable" for 5xx,
    // "bad-reply" for an answer without usable fields. The last three rows are well-formed replies
    // whose values are not fit for a record, so the failure comes at the storing step and is
    // reported as "no-vault".
    const PlatformFault faults[] = {
        {"ticket 401", Reply::json("{}", 401), std::nullopt, "refused", 0},
        {"ticket 403", Reply::json("{}", 403), std::nullopt, "refused", 0},
        {"ticket 500", Reply::json("{}", 500), std::nullopt, "unavailable", 0},
        {"ticket html", Reply::html("<html>hi</html>"), std::nullopt, "bad-reply", 0},
        {"ticket 15 bytes", Reply::json(R"({"ticket":"123456789012345"})"), std::nullopt,
         "bad-reply", 0},
        {"session 403", std::nullopt, Reply::json("{}", 403), "refused", 1},
        {"session 502", std::nullopt, Reply::json("{}", 502), "unavailable", 1},
        {"session without user", std::nullopt, Reply::json(R"({"token":"a","refreshToken":"b"})"),
         "bad-reply", 1},
        {"user id of 65 bytes", std::nullopt, Reply::json(session_json(long_id, minted_token)),
         "no-vault", 1},
        {"refresh token of 15 bytes", std::nullopt,
         Reply::json(session_json(minted_user, "123456789012345")), "no-vault", 1},
        {"refresh token with a space", std::nullopt,
         Reply::json(session_json(minted_user, "has a space 0123456789")), "no-vault", 1},
    };
    // Stored once ahead of the loop, because no row may change it; every round compares with this
    // same text.
    store_record();
    const std::string before = *vault_text();
    for (const PlatformFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        server_->clear_requests();
        // Both routes are set again in each round, so the fault of the row before does not linger.
        ASSERT_TRUE(server_->set_route("/api/sso/ticket",
                                       fault.ticket_reply
                                           ? *fault.ticket_reply
                                           : Reply::json(R"({"ticket":")" + ticket + "\"}")));
        ASSERT_TRUE(server_->set_route("/api/sso/client-session",
                                       fault.session_reply
                                           ? *fault.session_reply
                                           : Reply::json(session_json(minted_user, minted_token))));
        const auto [result, log] =
            run([&] { return signin_shell::mint_shared_record(dir_, "access"); });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), fault.code);
        EXPECT_EQ(log, std::string("[qovra-signin] mint: ") + fault.code + "\n");
        EXPECT_EQ(server_->requests_to("/api/sso/ticket").size(), 1u);
        // Traced for "session 502": the ticket is issued, one session request gets the 502, the
        // code is "unavailable" and the vault text is unchanged. For "ticket 500" the same code
        // comes with no session request.
        EXPECT_EQ(server_->requests_to("/api/sso/client-session").size(), fault.session_calls);
        EXPECT_EQ(vault_text(), before);
        EXPECT_FALSE(fs::exists(dir_ / "device.lock")) << "released on every path";
    }
}

TEST_F(WorkersTest, HeldLockGivesBusyWithoutTouchingThePlatform) {
    store_record();
    const std::string before = *vault_text();
    // 10 s and not the 6 s used for a single call: two workers run one after the other below and
    // each may wait 3 s or somewhat more, so the lock has to outlast both waits.
    auto holder = hold_lock(10000);
    ASSERT_TRUE(holder);
    const auto start = std::chrono::steady_clock::now();
    const auto [result, log] =
        run([&] { return signin_shell::mint_shared_record(dir_, "access"); });
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3s);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "busy");
    EXPECT_EQ(log, "[qovra-signin] mint: busy\n");
    const auto [forget, forget_log] = run([&] { return signin_shell::forget_shared_record(dir_); });
    ASSERT_FALSE(forget);
    EXPECT_EQ(forget.error(), "busy");
    EXPECT_EQ(forget_log, "[qovra-signin] forget: busy\n");
    // Both workers take the lock before their first request, so a busy lock costs neither a ticket
    // nor a logout.
    EXPECT_TRUE(server_->requests().empty()) << platform_path_requests();
    EXPECT_EQ(vault_text(), before);
}

TEST_F(WorkersTest, ForgetRemovesTheRecordLogsOutAndRaisesTheMarker) {
    store_record();
    // A low starting value, so that the check below shows a raised marker and not just an existing
    // one.
    write_marker(5);
    const auto [removed, log] = run([&] { return signin_shell::forget_shared_record(dir_); });
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_TRUE(*removed);
    EXPECT_EQ(log, "[qovra-signin] forget: record removed\n");
    const auto logout = server_->requests_to("/api/auth/logout");
    ASSERT_EQ(logout.size(), 1u);
    // The logout carries the refresh token of the removed record, so the record must be read
    // before it is deleted.
    EXPECT_EQ(logout[0].body, R"({"everywhere":true,"refreshToken":")" + stored_token + "\"}");
    EXPECT_FALSE(vault_text());
    const std::int64_t first = signin::read_signed_out_at(dir_);
    EXPECT_GT(first, 5);

    const auto [none, none_log] = run([&] { return signin_shell::forget_shared_record(dir_); });
    ASSERT_TRUE(none);
    // Having nothing to remove is a success with the value false, not an error.
    EXPECT_FALSE(*none);
    EXPECT_EQ(none_log, "[qovra-signin] forget: no record\n");
    // The requests are not cleared between the two calls, so the total staying at 1 means that the
    // second call sent no logout.
    EXPECT_EQ(server_->requests_to("/api/auth/logout").size(), 1u) << "no logout without record";
    EXPECT_GT(signin::read_signed_out_at(dir_), first) << "the marker still grows";
}

} // namespace
} // namespace qovra::signin_shell_test
