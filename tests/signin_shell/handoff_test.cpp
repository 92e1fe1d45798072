// The start hand-off against the real keyring and the platform on local HTTPS: the address it
// gives, the rotation of the stored record, its log line and what each failure leaves behind.
#include "qovra/signin/marker.h"
#include "qovra/signin/net/exchanges.h"
#include "signin/start_handoff.h"
#include "signin_fixture.h"

namespace qovra::signin_shell_test {
namespace {

const std::string start_address = std::string(build::panel_address);
const std::string rotated_token = "rotated-refresh-token-0002";
const std::string fresh_access = "fresh-access-token";
// Contains +, / and =, which have to be percent-encoded in a query. A ticket of plain letters
// would pass even if the encoding were left out.
const std::string ticket = "one+time/ticket=0123456789";

// Joins the text without escaping, so both arguments must be free of quotes, backslashes and
// control characters.
std::string refresh_json(std::string_view token, std::string_view refresh) {
    return std::string(R"({"token":")") + std::string(token) + R"(","refreshToken":")" +
           std::string(refresh) + "\"}";
}

// Calls the hand-off inside the test process, which is why tests can also look at
// signin::last_signed_out_at. The routes set here answer with success; a test that wants a failure
// replaces them.
class HandoffTest : public SigninFixture {
protected:
    void SetUp() override {
        SigninFixture::SetUp();
        // A failed or skipped base SetUp does not stop this function by itself, and server_ may be
        // empty then.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(server_->set_route("/api/auth/refresh",
                                       Reply::json(refresh_json(fresh_access, rotated_token))));
        ASSERT_TRUE(
            server_->set_route("/api/sso/ticket", Reply::json(R"({"ticket":")" + ticket + "\"}")));
    }

    // Gives the address to open first together with all that was written to standard error
    // meanwhile, so comparing the log for equality also rules out extra lines.
    std::pair<std::string, std::string> handoff(const std::string& start = start_address) {
        testing::internal::CaptureStderr();
        std::string first = signin_shell::start_handoff(start);
        return {std::move(first), testing::internal::GetCapturedStderr()};
    }
};

TEST_F(HandoffTest, StoredSessionBecomesATicketHandOffToTheSamePage) {
    store_record();
    write_marker(1234);
    // Taken before the hand-off, so that a record written by it must carry an updated_at no older
    // than this.
    const auto before = signin::now_millis();
    const auto [first, log] = handoff();
    // Decoded, next is /app/quran?standalone=1&sv=1.0.0.12. Its & has to be sent as %26, or sv
    // would become a parameter of the session address instead of the page's.
    EXPECT_EQ(first, std::string(build::platform_origin) +
                         "/api/sso/session?ticket=" + "one%2Btime%2Fticket%3D0123456789" +
                         "&next=%2Fapp%2Fquran%3Fstandalone%3D1%26sv%3D1.0.0.12");
    EXPECT_EQ(log, "[qovra-signin] start: shared session \u2192 ticket hand-off\n");

    const auto refresh = server_->requests_to("/api/auth/refresh");
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0].body, R"({"refreshToken":")" + stored_token + "\"}");
    const auto asked = server_->requests_to("/api/sso/ticket");
    ASSERT_EQ(asked.size(), 1u);
    // The ticket request uses the access token from the refresh reply, so the refresh has to come
    // first.
    EXPECT_EQ(asked[0].header("Authorization"), "Bearer " + fresh_access);

    const auto record = vault_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id(), stored_user);
    // The token from the reply has replaced the one that was sent, so the next start presents the
    // rotated one.
    EXPECT_EQ(record->refresh_token(), rotated_token);
    EXPECT_GE(record->updated_at(), before);
    // The access token serves this one exchange; neither the vault nor the log may hold it
    // afterwards.
    EXPECT_EQ(vault_text()->find(fresh_access), std::string::npos);
    EXPECT_EQ(log.find(fresh_access), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "device.lock"));
    EXPECT_EQ(signin::last_signed_out_at.load(), 1234);
    EXPECT_EQ(signin::read_signed_out_at(dir_), 1234) << "no marker is written";
}

TEST_F(HandoffTest, NextKeepsOnlyThePathOfAnotherStartAddress) {
    store_record();
    // An upper-case scheme, the default port written out and a doubled slash still count as the
    // panel's address. next becomes "/x/y?q=a b#f" with a single leading slash: a value beginning
    // with "//x" would be read as an address on host x. The space turns into %20 and the # into
    // %23.
    const std::string start = "HTTPS://" + std::string(build::panel_host) + ":443//x/y?q=a b#f";
    const auto [first, log] = handoff(start);
    EXPECT_TRUE(first.ends_with("&next=%2Fx%2Fy%3Fq%3Da%20b%23f")) << first;
}

TEST_F(HandoffTest, SwitchOffOnlyLogs) {
    store_record();
    write_marker(99);
    ::setenv("QOVRA_SHARED_SIGNIN", " 0\n", 1);
    const auto [first, log] = handoff();
    EXPECT_EQ(first, start_address);
    EXPECT_EQ(log, "[qovra-signin] start: off\n");
    // The marker file says 99 but the value in memory stays 0, so the switch is looked at before
    // the marker is read.
    EXPECT_EQ(signin::last_signed_out_at.load(), 0);
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_EQ(vault_record()->refresh_token(), stored_token);
}

TEST_F(HandoffTest, NoRecordTakesAndReturnsTheLockAndSendsNothing) {
    write_marker(77);
    const auto [first, log] = handoff();
    EXPECT_EQ(first, start_address);
    EXPECT_EQ(log, "[qovra-signin] start: own sign-in (no-record)\n");
    EXPECT_TRUE(server_->requests().empty());
    // The marker is taken over even though there is no record and the start goes on with its own
    // sign-in.
    EXPECT_EQ(signin::last_signed_out_at.load(), 77);
    EXPECT_FALSE(fs::exists(dir_ / "device.lock"));
}

// One row of the table below. In each row exactly one of the two replies is set and names the
// exchange that goes wrong; the unset one stands for the normal success reply.
struct Failure {
    const char* name;
    std::optional<Reply> refresh;
    std::optional<Reply> ticket;
    // The word expected in brackets in the log line.
    const char* reason;
    // What the vault holds afterwards: nothing, the stored token, or the rotated one.
    std::optional<std::string> token_after;
};

TEST_F(HandoffTest, EachFailureFallsBackToTheStartAddressWithItsEffectOnTheVault) {
    // A 401 or 403 means the session is refused, and the record is removed. Other bad replies
    // count as "offline" and keep it. Once the refresh has succeeded the kept token is the rotated
    // one, as in the two "offline" ticket rows. The 10-byte token arrives in a well-formed reply
    // but is not stored, hence "no-vault" with the old token still in place.
    const Failure failures[] = {
        {"refresh 401", Reply::json("{}", 401), std::nullopt, "refused", std::nullopt},
        {"refresh 403", Reply::json("{}", 403), std::nullopt, "refused", std::nullopt},
        {"refresh 500", Reply::json("{}", 500), std::nullopt, "offline", stored_token},
        {"refresh not json", Reply::html("<p>"), std::nullopt, "offline", stored_token},
        {"refresh without refreshToken", Reply::json(R"({"token":"t"})"), std::nullopt, "offline",
         stored_token},
        {"refresh with a number token", Reply::json(R"({"token":5,"refreshToken":"x"})"),
         std::nullopt, "offline", stored_token},
        {"rotated token of 10 bytes", Reply::json(refresh_json("t", "0123456789")), std::nullopt,
         "no-vault", stored_token},
        {"ticket 403", std::nullopt, Reply::json("{}", 403), "refused", std::nullopt},
        {"ticket 503", std::nullopt, Reply::json("{}", 503), "offline", rotated_token},
        {"ticket too short", std::nullopt, Reply::json(R"({"ticket":"short"})"), "offline",
         rotated_token},
    };
    write_marker(10);
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        // Stored anew for each row, because the row before may have removed the record or rotated
        // its token.
        store_record();
        server_->clear_requests();
        // Both routes are set in every round, so a bad reply from the previous row does not carry
        // over into this one.
        ASSERT_TRUE(server_->set_route(
            "/api/auth/refresh", failure.refresh
                                     ? *failure.refresh
                                     : Reply::json(refresh_json(fresh_access, rotated_token))));
        ASSERT_TRUE(server_->set_route(
            "/api/sso/ticket",
            failure.ticket ? *failure.ticket : Reply::json(R"({"ticket":")" + ticket + "\"}")));
        const auto [first, log] = handoff();
        EXPECT_EQ(first, start_address);
        EXPECT_EQ(log, std::string("[qovra-signin] start: own sign-in (") + failure.reason + ")\n");
        const auto record = vault_record();
        // Traced for "ticket 503": the refresh succeeds and rotated_token is stored, the ticket
        // request then fails, the log says "offline" and the vault holds rotated_token. For
        // "refresh 500" the vault still holds stored_token.
        if (failure.token_after) {
            ASSERT_TRUE(record);
            EXPECT_EQ(record->refresh_token(), *failure.token_after);
        } else {
            EXPECT_FALSE(record);
        }
        // A row with a bad refresh must stop before asking for a ticket; a row with a bad ticket
        // has asked for it once, without a retry.
        EXPECT_EQ(server_->requests_to("/api/sso/ticket").size(), failure.refresh ? 0u : 1u);
        EXPECT_FALSE(fs::exists(dir_ / "device.lock"));
        EXPECT_EQ(signin::read_signed_out_at(dir_), 10) << "a refusal writes no marker";
    }
}

TEST_F(HandoffTest, HeldLockGivesBusyAfterTheMarkerWasTaken) {
    store_record();
    write_marker(555);
    // Held for 6 s, well beyond the 3 s that the hand-off is seen to wait at least, so it gives up
    // while the lock is still taken.
    auto holder = hold_lock(6000);
    ASSERT_TRUE(holder);
    const auto start = std::chrono::steady_clock::now();
    const auto [first, log] = handoff();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(first, start_address);
    EXPECT_EQ(log, "[qovra-signin] start: own sign-in (busy)\n");
    EXPECT_TRUE(server_->requests().empty());
    // The value is taken over although the lock was not obtained, so reading the marker does not
    // depend on the lock.
    EXPECT_EQ(signin::last_signed_out_at.load(), 555);
    EXPECT_EQ(vault_record()->refresh_token(), stored_token);
}

} // namespace
} // namespace qovra::signin_shell_test
