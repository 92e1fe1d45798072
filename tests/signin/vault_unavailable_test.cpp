// The vault when the session bus has no Secret Service, or there is no bus at all.
#include "harness/child_process.h"
#include "harness/temp_dir.h"
#include "harness/wait.h"
#include "qovra/signin/marker.h"
#include "qovra/signin/store.h"
#include "qovra/signin/vault.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

namespace signin = qovra::signin;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The ASSERTs leave this helper and not the calling test. Both callers have it as their last
// statement, so nothing runs on after a failed check. It uses the real shared target, which is
// harmless here because no operation is expected to reach a keyring.
void expect_every_operation_fails() {
    const signin::VaultTarget target = signin::vault_target();
    const auto read = signin::vault_read(target);
    ASSERT_FALSE(read);
    EXPECT_FALSE(read.error().missing) << "no service is not a missing entry";
    EXPECT_FALSE(read.error().text.empty());
    // The wording depends on how the connection failed, so it is printed for the log and only
    // checked for not being empty.
    std::printf("read: %s\n", read.error().text.c_str());
    const auto stored = signin::vault_store(target, "x");
    ASSERT_FALSE(stored);
    EXPECT_FALSE(stored.error().empty());
    const auto deleted = signin::vault_delete(target);
    ASSERT_FALSE(deleted);
    EXPECT_FALSE(deleted.error().empty());
}

// The test's own environment points the session bus at a socket that does not exist.
TEST(VaultUnavailable, NoSessionBus) {
    expect_every_operation_fails();
}

TEST(VaultUnavailable, BusWithoutASecretService) {
    // Declared before the daemon's handle, so it is destroyed after it and the directory with the
    // socket outlives the handle.
    auto temp = qovra::test::TempDir::create("signin-bus");
    ASSERT_TRUE(temp);
    // A session bus that can start no services at all, so nothing activates a keyring.
    const fs::path config = temp->path() / "bus.conf";
    // The stream is a temporary that closes at the end of this statement, so the whole
    // configuration is on disk before dbus-daemon is started to read it.
    std::ofstream(config) << "<busconfig><type>session</type>"
                             "<listen>unix:path="
                          << (temp->path() / "bus").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    // --nofork keeps the daemon in the spawned process itself; if it forked into the background,
    // the handle would refer to a process that had already ended.
    auto bus = qovra::test::ChildProcess::spawn(
        {"dbus-daemon", "--nofork", "--config-file=" + config.string()});
    ASSERT_TRUE(bus) << bus.error();
    // The daemon creates its socket some time after the spawn. Connecting earlier would fail for
    // want of a bus, and the test would then repeat NoSessionBus instead of covering a bus that
    // lacks the service.
    ASSERT_TRUE(qovra::test::wait_until([&] { return fs::exists(temp->path() / "bus"); }, 10s));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (temp->path() / "bus").string()).c_str(),
             1);
    expect_every_operation_fails();
}

// Needs no bus of its own: neither the address the process starts with nor the one set by the test
// above leads to a Secret Service.
TEST(VaultUnavailable, SignOutIsNoVaultLeavesTheMarkerAndReleasesTheLock) {
    auto temp = qovra::test::TempDir::create("signin-novault");
    ASSERT_TRUE(temp);
    const fs::path dir = temp->path() / "signin";
    fs::create_directories(dir);
    // An existing marker of 5 makes a wrong write visible: a failed sign-out must leave this very
    // value, since a raised marker would announce a sign-out that did not happen.
    std::ofstream(dir / "signed-out-at") << "5\n";
    const signin::SigninStore store = signin::make_signin_store(dir);
    const auto result = signin::sign_out_shared(store);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), signin::SigninCode::no_vault());
    EXPECT_EQ(signin::read_signed_out_at(dir), 5);
    // The failure comes from the vault and not from the lock, so the lock file has to be gone
    // again even on this path.
    EXPECT_FALSE(fs::exists(dir / "device.lock"));
    EXPECT_FALSE(signin::load_shared_record(store)) << "an unreachable vault is an error";
}

} // namespace
