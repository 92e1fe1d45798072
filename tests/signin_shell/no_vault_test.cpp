// With no Secret Service on the session bus: every writing path fails with "no-vault" and the
// hand-off falls back before it sends anything.
#include "qovra/signin/marker.h"
#include "signin/signin_workers.h"
#include "signin/start_handoff.h"
#include "signin_fixture.h"

namespace qovra::signin_shell_test {
namespace {

// The fixture without a keyring. Both platform routes answer with success, so an error in these
// tests has to come from the vault.
class NoVaultTest : public SigninFixture {
protected:
    // Makes clear_vault() do nothing; its fatal check would otherwise fail in SetUp already. The
    // override takes effect because the base calls it from SetUp and not from its constructor.
    bool has_vault() const override { return false; }
    void SetUp() override {
        SigninFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(server_->set_route("/api/sso/ticket",
                                       Reply::json(R"({"ticket":"ticket-0123456789abcdef"})")));
        // The refresh token is long enough for a record. One of 15 bytes would give "no-vault"
        // too, but for its length and not for the missing service.
        ASSERT_TRUE(server_->set_route(
            "/api/sso/client-session",
            Reply::json(
                R"({"user":{"id":"u1"},"token":"a","refreshToken":"r-0123456789abcdef"})")));
    }
};

TEST_F(NoVaultTest, MintAndAdoptFailWithNoVaultAfterTheExchanges) {
    // One capture spans both calls, so the comparison below checks the order of the two lines as
    // well.
    testing::internal::CaptureStderr();
    const auto minted = signin_shell::mint_shared_record(dir_, "access");
    const auto adopted = signin_shell::adopt_shared_record(dir_, "ticket");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(minted);
    EXPECT_EQ(minted.error(), "no-vault");
    ASSERT_FALSE(adopted);
    EXPECT_EQ(adopted.error(), "no-vault");
    EXPECT_EQ(log, "[qovra-signin] mint: no-vault\n[qovra-signin] adopt: no-vault\n");
    // One request from mint and one from adopt: the session is fetched first and the vault is
    // written last, so the missing service shows up only after the exchange.
    EXPECT_EQ(server_->requests_to("/api/sso/client-session").size(), 2u);
    EXPECT_FALSE(fs::exists(dir_ / "device.lock"));
}

TEST_F(NoVaultTest, ForgetFailsAndWritesNoMarker) {
    write_marker(3);
    testing::internal::CaptureStderr();
    const auto forgot = signin_shell::forget_shared_record(dir_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[qovra-signin] forget: no-vault\n");
    ASSERT_FALSE(forgot);
    EXPECT_EQ(forgot.error(), "no-vault");
    // The vault is needed before anything else can happen: the marker keeps its 3 and no logout is
    // sent.
    EXPECT_EQ(signin::read_signed_out_at(dir_), 3);
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(NoVaultTest, HandOffFallsBackBeforeAnyRequest) {
    testing::internal::CaptureStderr();
    const std::string first = signin_shell::start_handoff(build::panel_address);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[qovra-signin] start: own sign-in (no-vault)\n");
    EXPECT_EQ(first, build::panel_address);
    // Reading the record comes before the refresh, so a start without a vault costs no request.
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_FALSE(fs::exists(dir_ / "device.lock"));
}

} // namespace
} // namespace qovra::signin_shell_test
