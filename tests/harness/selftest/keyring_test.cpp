// The sandbox's Secret Service: a private session bus with an unlocked keyring that libsecret's
// default collection reaches.
#include "harness/harness.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using qovra::test::run_command;

TEST(SandboxKeyring, StoresReadsAndClearsASecret) {
    QOVRA_REQUIRE_SANDBOX();
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    // Bytes a record holds: JSON with quotes, non-ASCII text and a newline.
    const std::string secret = "{\"token\":\"t\xc3\xa9st\"}\nline two";
    // The secret travels in the environment and through a pipe, so the shell never parses its
    // quotes or newline. printf '%s' adds no newline of its own, which echo would.
    auto store = qovra::test::ChildProcess::spawn(
        {"/bin/sh", "-c",
         "printf '%s' \"$SECRET\" | secret-tool store --label='harness test' "
         "service qovra-harness username someone"},
        qovra::test::ChildProcess::Options().set_env("SECRET", secret).capture_err());
    ASSERT_TRUE(store) << store.error();
    auto stored = store->wait(20s);
    // A pipeline's exit status is that of its last command, here secret-tool. The first operand
    // guards the access to a wait that timed out.
    ASSERT_TRUE(stored && stored->success()) << store->stderr_text();

    auto lookup = run_command(
        {"secret-tool", "lookup", "service", "qovra-harness", "username", "someone"}, 20s);
    ASSERT_TRUE(lookup) << lookup.error();
    EXPECT_TRUE(lookup->status.success()) << lookup->err;
    // Compares every byte, so a lost accent or an added newline fails.
    EXPECT_EQ(lookup->out, secret);

    // The service matches and only the username differs, so this shows that a lookup needs both
    // attributes to match.
    auto other =
        run_command({"secret-tool", "lookup", "service", "qovra-harness", "username", "else"}, 20s);
    ASSERT_TRUE(other) << other.error();
    EXPECT_FALSE(other->status.success());
    EXPECT_EQ(other->out, "");

    auto clear = run_command(
        {"secret-tool", "clear", "service", "qovra-harness", "username", "someone"}, 20s);
    ASSERT_TRUE(clear && clear->status.success());
    auto gone = run_command(
        {"secret-tool", "lookup", "service", "qovra-harness", "username", "someone"}, 20s);
    // Asserts only that the command ran. The empty output is what proves the removal.
    ASSERT_TRUE(gone) << gone.error();
    EXPECT_EQ(gone->out, "");
}
