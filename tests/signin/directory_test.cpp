/*
 * Checks where the sign-in directory is placed and how it is named, along with the millisecond
 * clock and the initial sign-out time. A directory given in QOVRA_SIGNIN_DIR is used as it stands;
 * otherwise a name derived from HOME is put under XDG_RUNTIME_DIR, then TMPDIR, then /tmp. An
 * empty variable counts as not set at each of these steps.
 */
#include "qovra/signin/directory.h"
#include "environment_guard.h"

#include <chrono>
#include <gtest/gtest.h>

namespace signin = qovra::signin;
using qovra::testing::EnvironmentGuard;

namespace {

// The name is a fixed prefix and eight hex digits that depend on HOME alone. Programs that must
// meet in the same directory need the same digits, so these values pin the result.
TEST(SigninDirName, WorkedExamples) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "qovra-signin-84222325"},
        {"/home/user", "qovra-signin-09ba673d"},
        {"/root", "qovra-signin-d5b83f0a"},
        {"abc", "qovra-signin-0541574b"},
    };
    for (const auto& [home, name] : cases)
        EXPECT_EQ(signin::signin_dir_name(home), name) << "HOME=" << home;
}

struct DirCase {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::string expected;
};

class SigninDir : public testing::TestWithParam<DirCase> {};

TEST_P(SigninDir, FollowsTheEnvironment) {
    EnvironmentGuard env;
    // All four are cleared first, so a row lists just what it sets and nothing inherited from the
    // calling shell can decide.
    for (const char* name : {"QOVRA_SIGNIN_DIR", "XDG_RUNTIME_DIR", "TMPDIR", "HOME"})
        env.unset(name);
    for (const auto& [name, value] : GetParam().env) {
        if (value)
            env.set(name, *value);
    }
    // Compared as text, so the closing slash of "/srv/shared dir/" has to survive.
    EXPECT_EQ(signin::signin_dir().string(), GetParam().expected);
}

// An unset HOME and one that is not UTF-8 both end in 84222325, the digits of the empty string.
INSTANTIATE_TEST_SUITE_P(
    Table, SigninDir,
    testing::Values(
        DirCase{"chosen_directory_is_used_as_is",
                {{"QOVRA_SIGNIN_DIR", "/srv/shared dir/"}, {"XDG_RUNTIME_DIR", "/run/user/5"}},
                "/srv/shared dir/"},
        DirCase{"empty_choice_is_ignored",
                {{"QOVRA_SIGNIN_DIR", ""}, {"XDG_RUNTIME_DIR", "/run/user/5"}, {"HOME", "/root"}},
                "/run/user/5/qovra-signin-d5b83f0a"},
        DirCase{"runtime_dir_with_home",
                {{"XDG_RUNTIME_DIR", "/run/user/5"}, {"HOME", "abc"}},
                "/run/user/5/qovra-signin-0541574b"},
        DirCase{"empty_runtime_dir_no_tmpdir_no_home",
                {{"XDG_RUNTIME_DIR", ""}},
                "/tmp/qovra-signin-84222325"},
        DirCase{"nothing_set", {}, "/tmp/qovra-signin-84222325"},
        DirCase{"tmpdir_when_no_runtime_dir",
                {{"TMPDIR", "/var/tmp/x"}, {"HOME", "/home/user"}},
                "/var/tmp/x/qovra-signin-09ba673d"},
        DirCase{"empty_tmpdir_means_tmp",
                {{"TMPDIR", ""}, {"HOME", "/root"}},
                "/tmp/qovra-signin-d5b83f0a"},
        DirCase{"home_not_utf8_hashes_as_empty",
                {{"HOME", "/home/\xFF"}},
                "/tmp/qovra-signin-84222325"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NowMillis, IsTheWallClockInMilliseconds) {
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Read between two readings of the same clock, so the result is bounded without a guessed
    // tolerance.
    const std::int64_t now = signin::now_millis();
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

// The value is shared by the whole process, so this holds only while nothing that ran earlier in
// it has stored a time.
TEST(LastSignedOutAt, StartsAtZero) {
    EXPECT_EQ(signin::last_signed_out_at.load(), 0);
}

} // namespace
