// The built program's two sign-in switches, run as their own processes against the real keyring
// and the platform on local HTTPS: the one line, its stream, the exit code and the effects.
#include "qovra/signin/marker.h"
#include "signin_fixture.h"

namespace qovra::signin_shell_test {
namespace {

// What one finished run left behind. Both streams are kept apart because a result line belongs on
// standard output and a failure line on standard error, and the tests check that the other one
// stays empty.
struct Outcome {
    test::ExitStatus status;
    std::string out;
    std::string err;
};

// Runs the built program as a child process, so what a test sees is its output, its exit code and
// its effects on the keyring, the sign-in directory and the server.
class CliTest : public SigninFixture {
protected:
    void SetUp() override {
        SigninFixture::SetUp();
        // An ASSERT or a skip in the base SetUp returns from that function alone. Without this
        // check the code would go on and use server_ while it may still be empty.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(server_->set_route("/api/auth/logout", Reply::json("{}")));
    }

    // Waits for the program to end, so it suits the two modes that print a line and exit. A run
    // that cannot be carried out fails the test without stopping it and gives an empty Outcome.
    Outcome program(std::vector<std::string> arguments, test::ChildProcess::Options options = {}) {
        arguments.insert(arguments.begin(), QOVRA_PROGRAM);
        auto result = test::run_command(std::move(arguments), 30s, std::move(options));
        EXPECT_TRUE(result) << result.error();
        if (!result)
            return {};
        return {result->status, result->out, result->err};
    }
};

TEST_F(CliTest, StateReportsWhetherAValidRecordIsStored) {
    auto outcome = program({"--qovra-signin-state"});
    EXPECT_TRUE(outcome.status.success()) << test::describe(outcome.status);
    EXPECT_EQ(outcome.out, "shared sign-in: signed out\n");
    EXPECT_EQ(outcome.err, "");

    // An entry that exists but is not a valid record counts as signed out, so the answer depends
    // on the content and not merely on an item being there.
    ASSERT_TRUE(signin::vault_store(signin::vault_target(), R"({"v":2})"));
    EXPECT_EQ(program({"--qovra-signin-state"}).out, "shared sign-in: signed out\n");

    store_record();
    outcome = program({"--qovra-signin-state"});
    EXPECT_TRUE(outcome.status.success());
    EXPECT_EQ(outcome.out, "shared sign-in: signed in\n");
    EXPECT_TRUE(server_->requests().empty()) << "the state mode sends nothing";
    // The fixture just names dir_ and does not create it, and this test writes no marker, so the
    // directory would exist only if the program had made it.
    EXPECT_FALSE(fs::exists(dir_)) << "nor takes the lock";
}

TEST_F(CliTest, BothSwitchesInEitherOrderOnlyReportTheState) {
    store_record();
    // The second list also begins with an unrelated argument, so the switches are found at any
    // position and not just directly after the program name.
    for (const auto& arguments :
         {std::vector<std::string>{"--qovra-signout", "--qovra-signin-state"},
          std::vector<std::string>{"x", "--qovra-signin-state", "--qovra-signout"}}) {
        const auto outcome = program(arguments);
        EXPECT_TRUE(outcome.status.success());
        EXPECT_EQ(outcome.out, "shared sign-in: signed in\n");
    }
    // Had the sign-out run as well, in whichever order, the record would be gone and the server
    // would have seen a logout.
    EXPECT_TRUE(vault_record());
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(CliTest, SignOutRemovesTheRecordAndRaisesTheMarker) {
    store_record();
    // A starting value lets the test tell a marker that was raised from one that was merely
    // written: the result must be above 8.
    write_marker(8);
    auto outcome = program({"--qovra-signout", "--qovra-signout"});
    EXPECT_TRUE(outcome.status.success()) << test::describe(outcome.status) << outcome.err;
    EXPECT_EQ(outcome.out, "shared sign-in: signed out (record removed)\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_FALSE(vault_text());
    const auto logout = server_->requests_to("/api/auth/logout");
    ASSERT_EQ(logout.size(), 1u) << "a switch given twice acts once";
    // The expected body is put together without JSON escaping, which works because stored_token
    // holds no quote, backslash or control character.
    EXPECT_EQ(logout[0].body, R"({"everywhere":true,"refreshToken":")" + stored_token + "\"}");
    const std::int64_t first = signin::read_signed_out_at(dir_);
    EXPECT_GT(first, 8);

    // The switch that turns the shared sign-in off in windows does not stop the command line.
    outcome = program({"--qovra-signout"},
                      test::ChildProcess::Options().set_env("QOVRA_SHARED_SIGNIN", "0"));
    EXPECT_TRUE(outcome.status.success());
    EXPECT_EQ(outcome.out, "shared sign-in: signed out (no record)\n");
    // Signing out without a record still succeeds and still raises the marker, strictly above the
    // first sign-out's value.
    EXPECT_GT(signin::read_signed_out_at(dir_), first);
}

TEST_F(CliTest, SignOutWhileAnotherProcessHoldsTheLockIsBusy) {
    store_record();
    // The lock is held for 6 s, longer than the program is expected to wait for it. A wait that
    // went past those 6 s would obtain the lock and end in a sign-out instead of "busy".
    auto holder = hold_lock(6000);
    ASSERT_TRUE(holder);
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = program({"--qovra-signout"});
    // Just a lower bound: it shows that the program kept trying for a while instead of giving up
    // on the first attempt. The clock starts once the lock is known to be held.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(outcome.status.code, 2) << test::describe(outcome.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "shared sign-in: sign-out failed (busy)\n");
    EXPECT_TRUE(vault_record()) << "the record stays";
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(CliTest, WithoutASecretServiceStateIsSignedOutAndSignOutFails) {
    // A function instead of a value, because program() takes its options by value and moves them
    // on; each run gets a fresh set.
    const auto options = [] {
        return test::ChildProcess::Options().set_env("DBUS_SESSION_BUS_ADDRESS",
                                                     "unix:path=/nonexistent/qovra-bus");
    };
    // The same missing service has two outcomes: the state query treats it as signed out and
    // succeeds, while a sign-out that cannot reach the vault must say so and exit with 2.
    auto outcome = program({"--qovra-signin-state"}, options());
    EXPECT_TRUE(outcome.status.success()) << test::describe(outcome.status);
    EXPECT_EQ(outcome.out, "shared sign-in: signed out\n");
    outcome = program({"--qovra-signout"}, options());
    EXPECT_EQ(outcome.status.code, 2) << test::describe(outcome.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "shared sign-in: sign-out failed (no-vault)\n");
    // No marker, because nothing was signed out.
    EXPECT_FALSE(fs::exists(dir_ / "signed-out-at"));
}

TEST_F(CliTest, ASwitchWithASuffixOrInAnotherCaseStartsTheProgramNormally) {
    store_record();
    // An equals sign with a value, an extra letter, capital letters and a single dash: a switch
    // counts only as an exact match of the whole argument.
    for (const char* argument :
         {"--qovra-signin-state=1", "--qovra-signoutx", "--QOVRA-SIGNOUT", "-qovra-signout"}) {
        SCOPED_TRACE(argument);
        // Uses spawn and not program(), since a normal start does not end by itself and would run
        // into the time limit. Turning the shared sign-in off makes the hand-off write a fixed
        // line and leave the stored record alone.
        auto child = test::ChildProcess::spawn(
            {QOVRA_PROGRAM, argument},
            test::ChildProcess::Options().set_env("QOVRA_SHARED_SIGNIN", "0").capture_output());
        ASSERT_TRUE(child) << child.error();
        // Start-up reaches the setup hook, whose hand-off writes its line; no mode ran.
        EXPECT_TRUE(test::wait_until(
            [&] {
                return child->stderr_text().find("[qovra-signin] start: off\n") !=
                       std::string::npos;
            },
            30s))
            << child->stderr_text();
        // A process that had taken one of the modes would have printed its line and ended by now.
        EXPECT_TRUE(child->running());
        child->kill();
        EXPECT_EQ(child->stdout_text().find("shared sign-in:"), std::string::npos);
        EXPECT_EQ(child->stderr_text().find("shared sign-in:"), std::string::npos);
    }
    // The near misses of --qovra-signout must not have signed anything out.
    EXPECT_TRUE(vault_record());
}

} // namespace
} // namespace qovra::signin_shell_test
