/*
 * Runs real programs, mostly small shell scripts, to pin down how ChildProcess and run_command
 * start, time out, stop and reap them. Each script makes one property visible in its output, exit
 * code or signal. Tests that signal a script or use its output early first wait until it has
 * printed something.
 */
#include "harness/child_process.h"
#include "harness/wait.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

using namespace std::chrono_literals;
using qovra::test::ChildProcess;
using qovra::test::run_command;

namespace {

// Signal 0 delivers nothing and only checks the pid. A zombie still counts as existing, so false
// for a child of this test means it was reaped as well.
bool process_exists(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

} // namespace

TEST(ChildProcess, ReportsExitCodeAndCapturesBothOutputs) {
    auto result = run_command({"/bin/sh", "-c", "printf 'out\\0put'; printf err >&2; exit 3"}, 10s);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status.code, 3);
    EXPECT_FALSE(result->status.success());
    // The length keeps the NUL: 3 + 1 + 3 = 7 bytes. Without it the expected string would end at
    // "out".
    EXPECT_EQ(result->out, std::string("out\0put", 7));
    EXPECT_EQ(result->err, "err");
}

TEST(ChildProcess, ReportsTheSignalThatEndedIt) {
    // $$ is the shell itself, so it dies by the signal instead of returning an exit code for it.
    auto result = run_command({"/bin/sh", "-c", "kill -TERM $$"}, 10s);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status.signal, SIGTERM);
    EXPECT_EQ(qovra::test::describe(result->status), "killed by signal 15 (Terminated)");
}

TEST(ChildProcess, LooksUpThePathAndAppliesTheEnvironment) {
    ::setenv("QOVRA_HARNESS_DROPPED", "1", 1);
    // ${NAME-unset} without a colon prints "unset" only when the variable is absent. One that was
    // merely blanked would print nothing.
    auto result = run_command(
        {"sh", "-c", "printf '%s|%s' \"$QOVRA_HARNESS_ADDED\" \"${QOVRA_HARNESS_DROPPED-unset}\""},
        10s,
        ChildProcess::Options()
            .set_env("QOVRA_HARNESS_ADDED", "a b=c")
            .unset("QOVRA_HARNESS_DROPPED"));
    ::unsetenv("QOVRA_HARNESS_DROPPED");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->out, "a b=c|unset");
}

TEST(ChildProcess, RunsInTheGivenDirectoryWithEmptyStandardInput) {
    // cat ends at once on empty input. An inherited terminal or open pipe could keep it waiting
    // until the time limit.
    auto result =
        run_command({"/bin/sh", "-c", "pwd; cat"}, 10s, ChildProcess::Options().in_dir("/usr"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->out, "/usr\n");
}

TEST(ChildProcess, FailsToSpawnAMissingProgram) {
    auto child = ChildProcess::spawn({"/nonexistent/qovra-no-such-program"});
    ASSERT_FALSE(child);
    EXPECT_NE(child.error().find("qovra-no-such-program"), std::string::npos) << child.error();
    EXPECT_FALSE(ChildProcess::spawn({}));
}

TEST(ChildProcess, WaitTimesOutAndLeavesItRunningThenKillReachesTheWholeGroup) {
    // The grandchild tells its pid, then both sleep; kill() must end the grandchild too.
    auto child = ChildProcess::spawn({"/bin/sh", "-c", "sleep 300 & echo $!; wait"},
                                     ChildProcess::Options().capture_out());
    ASSERT_TRUE(child) << child.error();
    // The pid is printed some time after spawn returns, and std::stoi throws on empty text. It
    // stops at the newline that echo adds.
    ASSERT_TRUE(qovra::test::wait_until([&] { return !child->stdout_text().empty(); }, 10s));
    pid_t grandchild = std::stoi(child->stdout_text());

    auto waited = child->wait(50ms);
    EXPECT_FALSE(waited);
    EXPECT_TRUE(child->running());

    auto status = child->kill();
    EXPECT_EQ(status.signal, SIGKILL);
    EXPECT_FALSE(child->running());
    // The grandchild is reparented and reaped by whoever adopts it; give that a moment.
    EXPECT_TRUE(qovra::test::wait_until([&] { return !process_exists(grandchild); }, 5s));
}

TEST(ChildProcess, StopAsksPolitelyFirst) {
    // "ready" is printed after the trap is set. A stop sent earlier could end the shell by
    // SIGTERM's default action, and code 7 would never appear.
    auto child = ChildProcess::spawn(
        {"/bin/sh", "-c",
         "trap 'echo stopping; exit 7' TERM; echo ready; while :; do sleep 0.05; done"},
        ChildProcess::Options().capture_out());
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(qovra::test::wait_until([&] { return !child->stdout_text().empty(); }, 10s));
    auto status = child->stop(5s);
    EXPECT_EQ(status.code, 7);
    EXPECT_EQ(child->stdout_text(), "ready\nstopping\n");
}

TEST(ChildProcess, DestructionKillsAndReapsAndMoveKeepsOwnership) {
    pid_t pid = -1;
    {
        auto child = ChildProcess::spawn({"/bin/sleep", "300"});
        ASSERT_TRUE(child) << child.error();
        // The moved-from object must give up the pid, or two destructors would act on one process.
        ChildProcess moved = std::move(*child);
        pid = moved.pid();
        EXPECT_EQ(child->pid(), -1);
        EXPECT_TRUE(moved.running());
    }
    // Reaped by the destructor: not even a zombie is left.
    EXPECT_FALSE(process_exists(pid));
}

TEST(ChildProcess, RunCommandKillsWhatOutlivesItsTime) {
    auto result = run_command({"/bin/sleep", "300"}, 100ms);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("still running"), std::string::npos) << result.error();
}
