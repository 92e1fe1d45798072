// The Secret Service daemon dies in the middle of a mint: the platform has already answered the
// ticket request and stalls the session reply, so the vault write comes after the kill.
#include "harness/harness.h"
#include "qovra/signin/record.h"
#include "qovra/signin/vault.h"
#include "signin/signin_workers.h"

#include <csignal>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace signin = qovra::signin;
namespace signin_shell = qovra::signin_shell;
namespace test = qovra::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The password the sandbox unlocked the login keyring with.
constexpr std::string_view keyring_password = "sandbox";

std::vector<pid_t> keyring_daemons() {
    auto listed = test::run_command({"pgrep", "-f", "gnome-keyring-daemon"}, 5s);
    std::vector<pid_t> pids;
    if (!listed)
        return pids;
    std::istringstream lines(listed->out);
    for (pid_t pid = 0; lines >> pid;)
        pids.push_back(pid);
    return pids;
}

// Kills every keyring daemon of the sandbox outright and waits until none is left (the bus may
// start a new one on demand; that one is killed too).
bool kill_keyring_daemons() {
    return test::wait_until(
        [] {
            const auto pids = keyring_daemons();
            for (pid_t pid : pids)
                ::kill(pid, SIGKILL);
            return pids.empty();
        },
        10s, 50ms);
}

// The sandbox's keyring again, unlocked with its password, on the same bus.
bool restart_keyring() {
    if (!kill_keyring_daemons())
        return false;
    auto started = test::run_command(
        {"sh", "-c",
         "printf '%s' \"$1\" | gnome-keyring-daemon --replace --unlock --components=secrets", "sh",
         std::string(keyring_password)},
        20s);
    return started && started->status.success();
}

// What another program of the family would read: a fresh process, a fresh connection.
std::optional<std::string> stored_secret_seen_by_another_process() {
    const auto target = signin::vault_target();
    auto looked_up = test::run_command(
        {"secret-tool", "lookup", "service", target.service, "username", target.user}, 20s);
    if (!looked_up || !looked_up->status.success())
        return std::nullopt;
    return looked_up->out;
}

class KeyringKilledDuringMint : public testing::Test {
protected:
    void SetUp() override {
        QOVRA_REQUIRE_SANDBOX();
        auto server = test::HttpsServer::start();
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
        auto temp = test::TempDir::create("faults-keyring");
        ASSERT_TRUE(temp) << temp.error();
        temp_.emplace(std::move(*temp));
        dir_ = temp_->path() / "signin";
    }

    std::optional<test::HttpsServer> server_;
    std::optional<test::TempDir> temp_;
    fs::path dir_;
};

// When the daemon dies: while the mint waits for the platform's session reply (so the mint
// opened the vault before and writes after the kill), or before the mint starts (the bus may
// start a new daemon on demand, whose collection is locked and nobody can unlock).
enum class KillMoment { during_session_reply, before_mint };

TEST_F(KeyringKilledDuringMint, ReplyIsNoVaultTheLockIsGoneAndTheOldRecordStaysWhole) {
    const auto old_record = signin::SharedRecord::create("user-old", "old.refresh-token_0001");
    ASSERT_TRUE(old_record);
    const std::string old_text = old_record->to_json();
    const auto new_session =
        R"({"user":{"id":"user-new"},"token":"access","refreshToken":"new.refresh-token_0002"})";
    ASSERT_TRUE(server_->set_route("/api/sso/ticket",
                                   test::Reply::json(R"({"ticket":"ticket-0123456789abcdef"})")));

    for (const KillMoment moment : {KillMoment::during_session_reply, KillMoment::before_mint}) {
        const bool during = moment == KillMoment::during_session_reply;
        SCOPED_TRACE(during ? "killed during the session reply" : "killed before the mint");
        ASSERT_TRUE(signin::vault_store(signin::vault_target(), old_text));
        ASSERT_EQ(stored_secret_seen_by_another_process(), old_text);
        server_->clear_requests();
        // Long enough to kill the daemon in, well inside the client's 8 s for the head.
        ASSERT_TRUE(server_->set_route(
            "/api/sso/client-session",
            test::Reply::json(new_session).with_delay_head_ms(during ? 2500 : 0)));
        if (!during) {
            ASSERT_TRUE(kill_keyring_daemons());
        }

        testing::internal::CaptureStderr();
        const auto start = Clock::now();
        auto mint = std::async(std::launch::async, [dir = dir_] {
            return signin_shell::mint_shared_record(dir, "page-access");
        });
        if (during) {
            const auto redeeming = server_->wait_for_request("/api/sso/client-session", 10s);
            EXPECT_TRUE(redeeming) << "the mint never reached the session exchange";
            EXPECT_TRUE(fs::exists(dir_ / "device.lock")) << "the mint holds the lock meanwhile";
            EXPECT_FALSE(keyring_daemons().empty());
            EXPECT_TRUE(kill_keyring_daemons());
        }

        // A bound for a hang: the platform's reply plus the vault's failure, never a prompt
        // that nobody answers.
        const bool ended = mint.wait_for(30s) == std::future_status::ready;
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended) << "the mint hung without its vault";
        const auto result = mint.get();
        const auto took = Clock::now() - start;
        ASSERT_FALSE(result) << "a mint without a keyring succeeded";
        EXPECT_EQ(result.error(), "no-vault");
        EXPECT_NE(log.find("[qovra-signin] mint: no-vault\n"), std::string::npos) << log;
        EXPECT_LT(took, 20s);
        EXPECT_EQ(server_->requests_to("/api/sso/client-session").size(), 1u)
            << "the vault is written last, after both exchanges";
        EXPECT_FALSE(fs::exists(dir_ / "device.lock")) << "the failed mint left its lock behind";

        // The keyring comes back with its collection from disk: the old record, whole, and
        // nothing of the new session.
        ASSERT_TRUE(restart_keyring());
        EXPECT_EQ(stored_secret_seen_by_another_process(), old_text);
    }
}

// A forget whose keyring dies while the platform's logout reply is awaited: the entry cannot be
// deleted, so the sign-out failed and the other programs must not be told of one.
TEST_F(KeyringKilledDuringMint, ForgetIsNoVaultWithoutAMarkerAndTheRecordStays) {
    const auto record = signin::SharedRecord::create("user-kept", "kept.refresh-token_0004");
    ASSERT_TRUE(record);
    ASSERT_TRUE(signin::vault_store(signin::vault_target(), record->to_json()));
    ASSERT_TRUE(
        server_->set_route("/api/auth/logout", test::Reply::json("{}").with_delay_head_ms(2500)));

    testing::internal::CaptureStderr();
    auto forget = std::async(std::launch::async,
                             [dir = dir_] { return signin_shell::forget_shared_record(dir); });
    EXPECT_TRUE(server_->wait_for_request("/api/auth/logout", 10s));
    EXPECT_TRUE(kill_keyring_daemons());
    const bool ended = forget.wait_for(30s) == std::future_status::ready;
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << "the forget hung without its vault";
    const auto result = forget.get();
    ASSERT_FALSE(result) << "a forget that deleted nothing reported " << *result;
    EXPECT_EQ(result.error(), "no-vault");
    EXPECT_NE(log.find("[qovra-signin] forget: no-vault\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir_ / "signed-out-at")) << "a failed sign-out raised the marker";
    EXPECT_FALSE(fs::exists(dir_ / "device.lock"));

    ASSERT_TRUE(restart_keyring());
    EXPECT_EQ(stored_secret_seen_by_another_process(), record->to_json());
}

// A keyring that died and came back while the program runs serves the next mint again.
TEST_F(KeyringKilledDuringMint, MintWorksAgainOnceTheKeyringIsBack) {
    ASSERT_TRUE(signin::vault_store(signin::vault_target(), "{}"));
    ASSERT_TRUE(restart_keyring());
    ASSERT_TRUE(server_->set_route("/api/sso/ticket",
                                   test::Reply::json(R"({"ticket":"ticket-0123456789abcdef"})")));
    ASSERT_TRUE(server_->set_route(
        "/api/sso/client-session",
        test::Reply::json(
            R"({"user":{"id":"user-back"},"token":"a","refreshToken":"back.refresh-token_0003"})")));
    testing::internal::CaptureStderr();
    const auto result = signin_shell::mint_shared_record(dir_, "page-access");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << result.error() << "\n" << log;
    const auto stored = stored_secret_seen_by_another_process();
    ASSERT_TRUE(stored);
    const auto record = signin::SharedRecord::from_json(*stored);
    ASSERT_TRUE(record) << *stored;
    EXPECT_EQ(record->user_id(), "user-back");
}

} // namespace
