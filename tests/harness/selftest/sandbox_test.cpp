// The sandbox script seen from outside: what it returns, how it ends a run that takes too long,
// and that nothing of a run is left behind.
#include "harness/harness.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using qovra::test::ChildProcess;
using qovra::test::CommandResult;

namespace {

class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            auto probe = qovra::test::run_command(
                {"unshare", "--user", "--map-root-user", "--mount", "--net", "true"}, 10s);
            if (!probe || !probe->status.success()) {
                GTEST_SKIP() << "neither root nor allowed to make user namespaces";
            }
        }
        auto dir = qovra::test::TempDir::create("qovra-sandbox-test");
        ASSERT_TRUE(dir) << dir.error();
        tmpdir_.emplace(std::move(*dir));
    }

    CommandResult run(std::vector<std::string> arguments,
                      std::vector<std::pair<std::string, std::string>> env = {},
                      std::chrono::milliseconds timeout = 120s) {
        std::vector<std::string> argv = {qovra::test::sandbox_script().string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess::Options options;
        options.env = std::move(env);
        options.set_env("TMPDIR", tmpdir_->path().string());
        auto result = qovra::test::run_command(argv, timeout, options);
        EXPECT_TRUE(result) << result.error();
        return result.value_or(CommandResult{});
    }

    // Processes anywhere on the machine whose command line mentions `text`.
    static std::vector<std::string> processes_mentioning(const std::string& text) {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
            std::stringstream content;
            content << cmdline.rdbuf();
            std::string line = content.str();
            std::replace(line.begin(), line.end(), '\0', ' ');
            if (line.find(text) != std::string::npos && entry.path().filename() != "self" &&
                entry.path().filename() != std::to_string(::getpid())) {
                found.push_back(entry.path().filename().string() + ": " + line);
            }
        }
        return found;
    }

    bool tmpdir_is_empty() const { return fs::is_empty(tmpdir_->path()); }

    std::optional<qovra::test::TempDir> tmpdir_;
};

} // namespace

TEST_F(Sandbox, ReturnsTheCommandsExitCode) {
    for (int code : {0, 3, 42}) {
        auto result = run({"--", "/bin/sh", "-c", "exit " + std::to_string(code)});
        EXPECT_EQ(result.status.code, code) << result.err;
    }
    auto killed = run({"--", "/bin/sh", "-c", "kill -KILL $$"});
    EXPECT_FALSE(killed.status.success());
    EXPECT_TRUE(tmpdir_is_empty());
}

TEST_F(Sandbox, RejectsBadUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--"},
        {"--bogus", "--", "true"},
        {"--timeout", "0", "--", "true"},
        {"--timeout", "ten", "--", "true"},
        {"--timeout"},
    };
    for (const auto& arguments : cases) {
        auto result = run(arguments);
        EXPECT_EQ(result.status.code, 64) << ::testing::PrintToString(arguments);
    }
}

TEST_F(Sandbox, RefusesHostNamesThatAreNotHostNames) {
    for (const char* bad : {"bad host", "x;touch /tmp/qovra-pwned", "", "-leading.dash", "a\nb"}) {
        auto result = run({"--", "true"}, {{"QOVRA_TEST_PANEL_HOST", bad}});
        if (std::string(bad).empty()) {
            // Empty means "not given": the default name is used.
            EXPECT_EQ(result.status.code, 0) << result.err;
            continue;
        }
        EXPECT_EQ(result.status.code, 70) << bad;
        EXPECT_NE(result.err.find("not a host name"), std::string::npos) << result.err;
    }
    EXPECT_FALSE(fs::exists("/tmp/qovra-pwned"));
}

TEST_F(Sandbox, UsesThePlatformNamesItIsGiven) {
    auto result = run({"--", "/bin/sh", "-c",
                       "getent hosts panel.example.test sib.example.test deep.sub.example.test && "
                       "openssl x509 -in \"$QOVRA_TEST_CERT\" -noout -ext subjectAltName"},
                      {{"QOVRA_TEST_PANEL_HOST", "panel.example.test"},
                       {"QOVRA_TEST_SIBLING_HOST", "sib.example.test"},
                       {"QOVRA_TEST_PLATFORM_DOMAIN", "example.test"}});
    ASSERT_EQ(result.status.code, 0) << result.err;
    for (const char* name :
         {"panel.example.test", "sib.example.test", "DNS:example.test", "DNS:sub.example.test",
          "DNS:deep.sub.example.test", "DNS:evil.test", "DNS:other.test"}) {
        EXPECT_NE(result.out.find(name), std::string::npos) << name << "\n" << result.out;
    }
}

// When time runs out the whole namespace goes: the command, what it started in the background,
// and nothing remains of the run directory.
TEST_F(Sandbox, TimeoutEndsEverythingInside) {
    std::string token = "qovra-timeout-token-" + std::to_string(::getpid());
    auto result = run({"--timeout", "2", "--", "/bin/sh", "-c",
                       "(sleep 300; : " + token + ") & sleep 300; : " + token});
    EXPECT_EQ(result.status.code, 124);
    EXPECT_NE(result.err.find("timed out after 2 s"), std::string::npos) << result.err;
    EXPECT_TRUE(qovra::test::wait_until([&] { return processes_mentioning(token).empty(); }, 5s))
        << ::testing::PrintToString(processes_mentioning(token));
    EXPECT_TRUE(tmpdir_is_empty());
}

// A command that dies hard still takes the display, the bus and the keyring with it, and no
// mount of the run is visible outside.
TEST_F(Sandbox, ServicesAndMountsEndWithTheRun) {
    auto result = run({"--x11", "--keyring", "--", "/bin/sh", "-c",
                       "test -n \"$DISPLAY\" && test -n \"$DBUS_SESSION_BUS_ADDRESS\" && "
                       "kill -KILL $$"});
    EXPECT_FALSE(result.status.success()) << result.err;
    EXPECT_TRUE(qovra::test::wait_until(
        [&] { return processes_mentioning(tmpdir_->path().string()).empty(); }, 5s))
        << ::testing::PrintToString(processes_mentioning(tmpdir_->path().string()));
    std::ifstream mounts("/proc/self/mountinfo");
    std::stringstream content;
    content << mounts.rdbuf();
    EXPECT_EQ(content.str().find("qovra-sandbox"), std::string::npos);
    EXPECT_TRUE(tmpdir_is_empty());
}

// Stopping the sandbox itself, politely or not, ends the run inside: a polite stop is passed on
// and reported as 143; a hard kill takes unshare and the namespace's process 1 with it.
TEST_F(Sandbox, StoppingTheSandboxEndsTheRunInside) {
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(::strsignal(signal));
        std::string token =
            "qovra-stop-token-" + std::to_string(::getpid()) + "-" + std::to_string(signal);
        // A time limit no other run uses, to find the sandbox's own timer by.
        std::string limit = std::to_string(80000 + ::getpid() % 10000 + signal);
        ChildProcess::Options options;
        options.set_env("TMPDIR", tmpdir_->path().string()).capture_err();
        auto sandbox = ChildProcess::spawn({qovra::test::sandbox_script().string(), "--x11",
                                            "--timeout", limit, "--", "/bin/sh", "-c",
                                            "(sleep 300; : " + token + ") & sleep 300; : " + token},
                                           options);
        ASSERT_TRUE(sandbox) << sandbox.error();
        ASSERT_TRUE(
            qovra::test::wait_until([&] { return processes_mentioning(token).size() >= 2; }, 20s));
        // Only the sandbox script: what it started must not need the signal to end.
        ASSERT_EQ(::kill(sandbox->pid(), signal), 0);
        auto status = sandbox->wait(30s);
        ASSERT_TRUE(status) << status.error();
        if (signal == SIGTERM) {
            EXPECT_EQ(status->code, 143) << sandbox->stderr_text();
        }
        EXPECT_TRUE(
            qovra::test::wait_until([&] { return processes_mentioning(token).empty(); }, 10s))
            << ::testing::PrintToString(processes_mentioning(token));
        EXPECT_TRUE(qovra::test::wait_until(
            [&] { return processes_mentioning("sleep " + limit).empty(); }, 5s));
    }
}
