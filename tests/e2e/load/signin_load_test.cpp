// 32 processes minting and forgetting the shared record at once through the program's workers,
// against the real keyring and the sandbox's platform: every operation that changed the record
// did so under device.lock, so the record left is the one the last change made, the platform saw
// one exchange per success, and no lock file stays behind.
#include "harness/harness.h"
#include "qovra/signin/record.h"
#include "qovra/signin/vault.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace qovra::load_test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::Reply;

constexpr int processes = 32;
constexpr int operations_each = 6;

TEST(SigninLoad, ThirtyTwoProcessesLeaveTheRecordOfTheLastChangeAndNoLock) {
    QOVRA_REQUIRE_SANDBOX();
    auto server = test::HttpsServer::start();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(
        server->set_route("/api/sso/ticket", Reply::json(R"({"ticket":"ticket-load-0001"})")));
    ASSERT_TRUE(server->set_route(
        "/api/sso/client-session",
        Reply::json(
            R"({"user":{"id":"user-load"},"token":"t","refreshToken":"refresh-load-0001"})")));
    ASSERT_TRUE(server->set_route("/api/auth/logout", Reply::json("{}")));
    auto temp = test::TempDir::create("signin-load");
    ASSERT_TRUE(temp) << temp.error();
    const auto dir = temp->path() / "signin";
    ASSERT_TRUE(signin::vault_delete(signin::vault_target()));

    std::vector<test::ChildProcess> children;
    for (int p = 0; p < processes; ++p) {
        auto child =
            test::ChildProcess::spawn({QOVRA_SIGNIN_LOAD_WORKER, dir.string(),
                                       std::to_string(1000 + p), std::to_string(operations_each)},
                                      test::ChildProcess::Options().capture_output());
        ASSERT_TRUE(child) << child.error();
        children.push_back(std::move(*child));
    }

    int mints = 0, removals = 0, busy = 0;
    for (auto& child : children) {
        auto status = child.wait(80s);
        ASSERT_TRUE(status) << status.error();
        ASSERT_TRUE(status->success()) << test::describe(*status) << child.stderr_text();
        std::istringstream lines(child.stdout_text());
        int seen = 0;
        for (std::string text; std::getline(lines, text); ++seen) {
            const auto line = json::parse(text, nullptr, false);
            ASSERT_TRUE(line.is_object()) << text;
            if (line.contains("error")) {
                // Waiting longer than the lock allows is the one failure that load may cause.
                EXPECT_EQ(line["error"], "busy") << text;
                ++busy;
            } else if (line["op"] == "mint") {
                EXPECT_EQ(line["result"], true) << text;
                ++mints;
            } else if (line["result"] == true) {
                ++removals;
            }
        }
        EXPECT_EQ(seen, operations_each) << child.stdout_text() << child.stderr_text();
    }
    std::printf("[signin load] %d mints, %d removals, %d busy\n", mints, removals, busy);

    // The platform saw one session exchange per successful mint and one logout per removal,
    // each made while its process held the lock.
    const auto exchanges = server->requests_to("/api/sso/client-session");
    const auto logouts = server->requests_to("/api/auth/logout");
    EXPECT_EQ(static_cast<int>(exchanges.size()), mints);
    EXPECT_EQ(static_cast<int>(logouts.size()), removals);
    EXPECT_GT(mints, 0);

    // Under the lock the exchanges of one mint are never interleaved with another's or with a
    // sign-out: the platform sees "ticket, session" pairs and lone logouts, nothing else.
    std::string sequence;
    for (const auto& request : server->requests()) {
        const auto path = request.path_only();
        if (path == "/api/sso/ticket")
            sequence += 'T';
        else if (path == "/api/sso/client-session")
            sequence += 'S';
        else if (path == "/api/auth/logout")
            sequence += 'L';
    }
    std::string unpaired = sequence;
    for (auto at = unpaired.find("TS"); at != std::string::npos; at = unpaired.find("TS"))
        unpaired.erase(at, 2);
    EXPECT_EQ(unpaired.find_first_not_of('L'), std::string::npos)
        << "exchanges overlapped: " << sequence;

    // Which of the two kinds of change came last decides what the keyring must hold now.
    const bool last_was_mint = sequence.find_last_of("SL") != std::string::npos &&
                               sequence[sequence.find_last_of("SL")] == 'S';
    const auto stored = signin::vault_read(signin::vault_target());
    if (last_was_mint) {
        ASSERT_TRUE(stored) << "the last change was a mint, but no record is stored: "
                            << stored.error().text;
        const auto record = signin::SharedRecord::from_json(*stored);
        ASSERT_TRUE(record) << *stored;
        EXPECT_EQ(record->user_id(), "user-load");
        EXPECT_EQ(record->refresh_token(), "refresh-load-0001");
    } else {
        ASSERT_FALSE(stored) << "the last change was a forget, but a record is left: " << *stored;
        EXPECT_TRUE(stored.error().missing) << stored.error().text;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "device.lock")) << "a lock was left behind";
    (void)signin::vault_delete(signin::vault_target());
}

} // namespace
} // namespace qovra::load_test
