// A platform stand-in on local HTTPS, a fresh sign-in directory per test and the real keyring's
// shared entry, emptied before and after each test.
#pragma once

#include "harness/harness.h"
#include "qovra/build_config.h"
#include "qovra/signin/directory.h"
#include "qovra/signin/record.h"
#include "qovra/signin/vault.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace qovra::signin_shell_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::HttpsServer;
using test::Reply;

inline const std::string stored_user = "user-7";
// Free of characters that JSON would escape, because tests paste it directly into the request
// bodies they expect.
inline const std::string stored_token = "stored.refresh=token_0001";

// Sets up server, directory and vault for each test. A derived SetUp has to call this one first
// and then return if the test was skipped or failed fatally, since the optionals below may still
// be empty at that point.
class SigninFixture : public testing::Test {
protected:
    void SetUp() override {
        QOVRA_REQUIRE_SANDBOX();
        auto started = HttpsServer::start();
        ASSERT_TRUE(started) << started.error();
        server_.emplace(std::move(*started));
        auto temp = test::TempDir::create("signin-shell");
        ASSERT_TRUE(temp) << temp.error();
        temp_.emplace(std::move(*temp));
        // Named but not created. Tests take the absence of this directory as proof that no lock
        // was tried, so creating it here would break them.
        dir_ = temp_->path() / "signin";
        ::setenv("QOVRA_SIGNIN_DIR", dir_.c_str(), 1);
        ::unsetenv("QOVRA_SHARED_SIGNIN");
        // This value belongs to the process and outlives a test; a marker taken over by an earlier
        // test would otherwise still be in it.
        signin::last_signed_out_at.store(0);
        clear_vault();
    }
    void TearDown() override {
        // gtest runs TearDown even when SetUp skipped the test. Outside the sandbox the vault
        // would be the user's own keyring, so nothing may be deleted there.
        if (test::in_sandbox())
            clear_vault();
        ::unsetenv("QOVRA_SIGNIN_DIR");
        ::unsetenv("QOVRA_SHARED_SIGNIN");
    }

    // Skips vault clean-up where no Secret Service runs; the tests there expect failures.
    virtual bool has_vault() const { return true; }
    // Deleting a missing entry succeeds, so this works on an empty vault too. A failure is fatal,
    // which a derived SetUp sees through HasFatalFailure().
    void clear_vault() {
        if (has_vault()) {
            ASSERT_TRUE(signin::vault_delete(signin::vault_target()));
        }
    }

    // Replaces whatever the shared entry holds. The ASSERTs end this helper and not the calling
    // test, which goes on without the record it asked for.
    void store_record(const std::string& user = stored_user,
                      const std::string& token = stored_token) {
        const auto record = signin::SharedRecord::create(user, token);
        ASSERT_TRUE(record);
        ASSERT_TRUE(signin::vault_store(signin::vault_target(), record->to_json()));
    }
    // The stored secret, or nothing when the entry is missing.
    std::optional<std::string> vault_text() const {
        const auto read = signin::vault_read(signin::vault_target());
        if (!read) {
            // A missing entry is an ordinary answer. Any other error fails the test, so a broken
            // keyring cannot pass for an empty one.
            EXPECT_TRUE(read.error().missing) << read.error().text;
            return std::nullopt;
        }
        return *read;
    }
    // Goes by the content as well as the entry: to show that the entry itself is gone, use
    // vault_text().
    std::optional<signin::SharedRecord> vault_record() const {
        const auto text = vault_text();
        if (!text)
            return std::nullopt;
        return signin::SharedRecord::from_json(*text);
    }

    void write_marker(std::int64_t value) {
        // Creates dir_, so a test that later expects the directory to be absent must not write a
        // marker.
        fs::create_directories(dir_);
        ASSERT_TRUE(
            test::write_file_atomically(dir_ / "signed-out-at", std::to_string(value) + "\n"));
    }

    // A process of its own that holds device.lock for `ms`; returns once it holds it.
    std::optional<test::ChildProcess> hold_lock(int ms) {
        // A separate process, so that the code under test meets a lock it does not own. Its output
        // is captured because the word "held" is the signal that the lock has been taken.
        auto holder = test::ChildProcess::spawn(
            {QOVRA_LOCK_HELPER, "hold", dir_.string(), std::to_string(ms)},
            test::ChildProcess::Options().capture_out());
        EXPECT_TRUE(holder) << holder.error();
        if (!holder)
            return std::nullopt;
        // Returning before the lock is held would let the code under test get there first, and a
        // "busy" test would fail by chance.
        EXPECT_TRUE(test::wait_until(
            [&] { return holder->stdout_text().find("held") != std::string::npos; }, 5s));
        return std::move(*holder);
    }

    // Lists the requests one per line, as in "POST /api/sso/ticket", to explain a failed check
    // that nothing was sent.
    std::string platform_path_requests() const {
        std::string seen;
        for (const auto& request : server_->requests())
            seen += request.method + " " + request.path + "\n";
        return seen;
    }

    // Optional because starting the server or making the directory can fail, and SetUp can report
    // that where a constructor could not end the test.
    std::optional<HttpsServer> server_;
    std::optional<test::TempDir> temp_;
    fs::path dir_;
};

} // namespace qovra::signin_shell_test
