// Sign-out and record load end to end: a real keyring, the platform on local HTTPS, real
// processes holding the lock.
#include "harness/harness.h"
#include "qovra/signin/directory.h"
#include "qovra/signin/lock.h"
#include "qovra/signin/marker.h"
#include "qovra/signin/store.h"

#include <climits>
#include <fstream>
#include <gtest/gtest.h>

namespace signin = qovra::signin;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qovra::test::HttpsServer;

namespace {

const std::string token = "rEfResH.tOkEn=_~abcdef";

class SignOutTest : public testing::Test {
protected:
    void SetUp() override {
        QOVRA_REQUIRE_SANDBOX();
        auto started = HttpsServer::start();
        ASSERT_TRUE(started) << started.error();
        server_.emplace(std::move(*started));
        ASSERT_TRUE(server_->set_route("/api/auth/logout", qovra::test::Reply::json("{}")));
        auto temp = qovra::test::TempDir::create("signin-signout");
        ASSERT_TRUE(temp);
        temp_.emplace(std::move(*temp));
        dir_ = temp_->path() / "signin";
        ASSERT_TRUE(signin::vault_delete(signin::vault_target()));
    }
    void TearDown() override {
        if (qovra::test::in_sandbox())
            (void)signin::vault_delete(signin::vault_target());
    }

    signin::SigninStore store() const { return signin::make_signin_store(dir_); }

    void store_record() {
        const auto record = signin::SharedRecord::create("user-9", token);
        ASSERT_TRUE(record);
        ASSERT_TRUE(signin::vault_store(signin::vault_target(), record->to_json()));
    }
    void write_marker(const std::string& text) {
        fs::create_directories(dir_);
        std::ofstream(dir_ / "signed-out-at") << text;
    }
    bool vault_is_empty() const {
        const auto read = signin::vault_read(signin::vault_target());
        return !read && read.error().missing;
    }

    std::optional<HttpsServer> server_;
    std::optional<qovra::test::TempDir> temp_;
    fs::path dir_;
};

TEST_F(SignOutTest, RemovesTheRecordLogsOutWithItsTokenAndRaisesTheMarker) {
    store_record();
    const std::int64_t before = signin::now_millis();
    const auto result = signin::sign_out_shared(store());
    const std::int64_t after = signin::now_millis();
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_TRUE(*result);
    EXPECT_TRUE(vault_is_empty());
    const auto logout = server_->requests_to("/api/auth/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].body, R"({"everywhere":true,"refreshToken":")" + token + "\"}");
    const std::int64_t marker = signin::read_signed_out_at(dir_);
    EXPECT_GE(marker, before);
    EXPECT_LE(marker, after);
    EXPECT_FALSE(fs::exists(dir_ / "device.lock"));
}

TEST_F(SignOutTest, WithoutARecordNothingIsSentYetTheMarkerGrows) {
    const auto result = signin::sign_out_shared(store());
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_GT(signin::read_signed_out_at(dir_), 0);
}

TEST_F(SignOutTest, MarkerAheadOfTheClockGrowsByOneEachTime) {
    const std::int64_t ahead = signin::now_millis() + 3'600'000;
    write_marker(" " + std::to_string(ahead) + " \n");
    ASSERT_TRUE(signin::sign_out_shared(store()));
    EXPECT_EQ(signin::read_signed_out_at(dir_), ahead + 1);
    ASSERT_TRUE(signin::sign_out_shared(store()));
    EXPECT_EQ(signin::read_signed_out_at(dir_), ahead + 2);
    std::ifstream in(dir_ / "signed-out-at");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              std::to_string(ahead + 2) + "\n");
}

TEST_F(SignOutTest, LargestMarkerWrapsSoTheCurrentTimeIsWritten) {
    write_marker(std::to_string(INT64_MAX) + "\n");
    const std::int64_t before = signin::now_millis();
    ASSERT_TRUE(signin::sign_out_shared(store()));
    const std::int64_t marker = signin::read_signed_out_at(dir_);
    EXPECT_GE(marker, before);
    EXPECT_LE(marker, signin::now_millis());
}

TEST_F(SignOutTest, UnparsableMarkerCountsAsNone) {
    write_marker("garbage\n");
    const std::int64_t before = signin::now_millis();
    ASSERT_TRUE(signin::sign_out_shared(store()));
    EXPECT_GE(signin::read_signed_out_at(dir_), before);
}

TEST_F(SignOutTest, InvalidStoredTextIsNoRecordButIsStillDeleted) {
    ASSERT_TRUE(signin::vault_store(signin::vault_target(), "not a record"));
    const auto result = signin::sign_out_shared(store());
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_TRUE(server_->requests().empty()) << "no logout without a record";
    EXPECT_TRUE(vault_is_empty());
    EXPECT_GT(signin::read_signed_out_at(dir_), 0);
}

TEST_F(SignOutTest, FailedLogoutDoesNotStopTheSignOut) {
    store_record();
    auto slow = qovra::test::Reply::json("{}", 500);
    ASSERT_TRUE(server_->set_route("/api/auth/logout", slow));
    const auto result = signin::sign_out_shared(store());
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_TRUE(vault_is_empty());
    EXPECT_GT(signin::read_signed_out_at(dir_), 0);
}

TEST_F(SignOutTest, BusyWhileAnotherProcessHoldsTheLock) {
    store_record();
    write_marker("5\n");
    qovra::test::ChildProcess::Options options;
    options.capture_stdout = true;
    auto holder = qovra::test::ChildProcess::spawn(
        {QOVRA_LOCK_HELPER, "hold", dir_.string(), "5000"}, options);
    ASSERT_TRUE(holder) << holder.error();
    ASSERT_TRUE(qovra::test::wait_until(
        [&] { return holder->stdout_text().find("held") != std::string::npos; }, 5s));
    const auto start = Clock::now();
    const auto result = signin::sign_out_shared(store());
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), signin::SigninCode::busy());
    EXPECT_EQ(result.error().text(), "busy");
    EXPECT_GE(waited, 3s);
    EXPECT_LT(waited, 4500ms);
    EXPECT_FALSE(vault_is_empty()) << "the record stays";
    EXPECT_EQ(signin::read_signed_out_at(dir_), 5);
    EXPECT_TRUE(server_->requests().empty());
    auto status = holder->wait(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success());
}

TEST_F(SignOutTest, LoadReadsTheRecordOrNone) {
    auto loaded = signin::load_shared_record(store());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_FALSE(loaded->has_value());

    store_record();
    loaded = signin::load_shared_record(store());
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ((*loaded)->user_id(), "user-9");
    EXPECT_EQ((*loaded)->refresh_token(), token);

    const std::string texts[] = {
        "{not json",
        R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop"})",
        R"({"v":1,"user_id":"u","refresh_token":"short","updated_at":1})",
    };
    for (const std::string& text : texts) {
        ASSERT_TRUE(signin::vault_store(signin::vault_target(), text));
        loaded = signin::load_shared_record(store());
        ASSERT_TRUE(loaded) << text;
        EXPECT_FALSE(loaded->has_value()) << text;
    }
    ASSERT_TRUE(signin::vault_store(
        signin::vault_target(),
        R"({"extra":[1],"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":1})"));
    loaded = signin::load_shared_record(store());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->has_value());
    EXPECT_FALSE(fs::exists(dir_)) << "loading touches no file";
}

} // namespace
