/*
 * Checks what lies behind opening further windows and new program instances. Named tables cover
 * the address check, the label, the title and the size bounds, and one address table runs against
 * both commands, whose results differ only in how errors are worded. The AppInstance tests start
 * real child processes: a small program in a temporary directory records what it was given, and
 * the test waits for that file. The executable's path comes from a callable, which lets a test
 * supply its own program, a missing one or an error.
 */
#include "main/commands/further_window.h"
#include "main/commands/window_size.h"
#include "qovra/build_config.h"
#include "test_support.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace qovra::shell {
namespace {

using namespace std::string_literals;
using testing::TempDirectory;

const std::string host(build::panel_host);

std::string upper(std::string text) {
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char can hold.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// ---- the address check

struct AddressCase {
    std::string name;
    std::string url;
    // The normalised address on success; otherwise the error's suffix, which the window command
    // leads with "qovra_open_window: " and the new-instance command gives bare.
    std::string expected;
    bool accepted;
};

// GoogleTest finds PrintTo through the argument's namespace, so it has to stay beside the type.
// Failures then show the case name instead of the raw bytes of the struct.
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class FurtherWindowAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(FurtherWindowAddress, OpenWindowTexts) {
    const auto result =
        check_further_window_address(GetParam().url, FurtherWindowCommand::open_window);
    if (GetParam().accepted) {
        // ASSERT stops here on a mismatch, because reading the value of an expected that holds an
        // error is undefined; the refused branch guards error() likewise.
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, GetParam().expected);
    } else {
        ASSERT_FALSE(result.has_value()) << *result;
        EXPECT_EQ(result.error(), "qovra_open_window: " + GetParam().expected);
    }
}

// Runs the same table as above, but expects the error without the command's name in front.
TEST_P(FurtherWindowAddress, OpenAppWindowTexts) {
    const auto result =
        check_further_window_address(GetParam().url, FurtherWindowCommand::open_app_window);
    if (GetParam().accepted) {
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, GetParam().expected);
    } else {
        ASSERT_FALSE(result.has_value()) << *result;
        EXPECT_EQ(result.error(), GetParam().expected);
    }
}

// Two refusals are told apart: text that does not parse is a "bad address", while a parsed address
// with another scheme or host is a "foreign host". Port 99999 is above 65535 and so fails to
// parse. In HostAsUserInfo the panel host stands before the "@", so the real host is example.org.
// In Normalised, "/a/./b/../c d" loses "." and "b/.." and becomes "/a/c%20d".
INSTANTIATE_TEST_SUITE_P(
    Cases, FurtherWindowAddress,
    ::testing::Values(
        AddressCase{"PanelAddress", std::string(build::panel_address),
                    std::string(build::panel_address), true},
        AddressCase{"OtherPath", "https://" + host + "/app/battle?room=1#x",
                    "https://" + host + "/app/battle?room=1#x", true},
        AddressCase{"Normalised", "HTTPS://" + upper(host) + "/a/./b/../c d",
                    "https://" + host + "/a/c%20d", true},
        // Only scheme and host are the question; a port does not change the host.
        AddressCase{"WithPort", "https://" + host + ":8443/x", "https://" + host + ":8443/x", true},
        AddressCase{"Http", "http://" + host + "/app", "foreign host refused", false},
        AddressCase{"OtherScheme", "wss://" + host + "/app", "foreign host refused", false},
        AddressCase{"OtherHost", "https://example.org/app", "foreign host refused", false},
        AddressCase{"SuffixOfHost", "https://" + host + ".example.org/", "foreign host refused",
                    false},
        AddressCase{"SubdomainOfHost", "https://x." + host + "/", "foreign host refused", false},
        AddressCase{"HostAsUserInfo", "https://" + host + "@example.org/", "foreign host refused",
                    false},
        AddressCase{"Relative", "/app/quran", "bad address", false},
        AddressCase{"Empty", "", "bad address", false},
        AddressCase{"BadPort", "https://" + host + ":99999/", "bad address", false}),
    [](const auto& info) { return info.param.name; });

// ---- label and title

struct LabelCase {
    std::string name;
    // nullopt stands for a label that was not given; it ends in the same default as an empty one.
    std::optional<std::string> label;
    std::string expected;
};

void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.name;
}

class FurtherWindowLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(FurtherWindowLabel, KeepsOnlySafeCharacters) {
    const auto& label = GetParam().label;
    // The view points into the test parameter, which outlives the call.
    EXPECT_EQ(further_window_label(label ? std::optional<std::string_view>(*label) : std::nullopt),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FurtherWindowLabel,
    ::testing::Values(LabelCase{"Absent", std::nullopt, "qovra-game"},
                      LabelCase{"Spaces", "battle room #1", "battleroom1"},
                      LabelCase{"Kept", "qovra-battle-7_a", "qovra-battle-7_a"},
                      LabelCase{"Cut", std::string(60, 'x'), std::string(48, 'x')},
                      // The limit counts kept characters, not the input.
                      LabelCase{"CutAfterDropping", " " + std::string(47, 'a') + "..bc",
                                std::string(47, 'a') + "b"},
                      LabelCase{"OnlySpaces", "     ", "qovra-game"},
                      LabelCase{"Empty", "", "qovra-game"},
                      LabelCase{"NonAscii", "بازی-private", "-private"},
                      LabelCase{"Wildcards", "private-*/../main", "private-main"}),
    [](const auto& info) { return info.param.name; });

TEST(DefaultWindowTitle, GivenOrPlatformName) {
    EXPECT_EQ(default_window_title(std::nullopt), "قوورا");
    EXPECT_EQ(default_window_title("Battle"), "Battle");
    // Only a missing title gets the default; an empty one is kept as it is.
    EXPECT_EQ(default_window_title(""), "");
}

// ---- sizes

struct SizeCase {
    std::string name;
    std::optional<double> width;
    std::optional<double> height;
    // Each side is settled by itself, so a given width can be paired with the default height.
    LogicalSize expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class FurtherWindowSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FurtherWindowSize, Bounds) {
    EXPECT_EQ(further_window_size(GetParam().width, GetParam().height), GetParam().expected);
}

// A missing side becomes 1280 or 800, and a given one is brought into the range 480 to 7680 for
// the width and 360 to 4320 for the height. Thus 10000 by 9000 gives 7680 by 4320, and fractions
// inside the range are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, FurtherWindowSize,
    ::testing::Values(SizeCase{"Absent", std::nullopt, std::nullopt, {1280, 800}},
                      SizeCase{"Small", 100, 100, {480, 360}},
                      SizeCase{"Large", 10000, 9000, {7680, 4320}},
                      SizeCase{"Negative", -5, -5, {480, 360}},
                      SizeCase{"Fraction", 1000.5, 600.25, {1000.5, 600.25}},
                      SizeCase{"OneGiven", 900, std::nullopt, {900, 800}}),
    [](const auto& info) { return info.param.name; });

// The same defaults and upper bounds as for further windows, but the lower bounds are 320 and 240.
class WindowCtlSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WindowCtlSize, Bounds) {
    EXPECT_EQ(window_ctl_size(GetParam().width, GetParam().height), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowCtlSize,
    ::testing::Values(SizeCase{"Absent", std::nullopt, std::nullopt, {1280, 800}},
                      SizeCase{"Small", 100, 100, {320, 240}},
                      SizeCase{"Large", 10000, 9000, {7680, 4320}},
                      SizeCase{"Fraction", 1000.5, std::nullopt, {1000.5, 800}},
                      // Between the two lower bounds: allowed here, raised for further windows.
                      SizeCase{"BetweenBounds", 400, 300, {400, 300}},
                      SizeCase{"AtUpperBound", 7680, 4320, {7680, 4320}}),
    [](const auto& info) { return info.param.name; });

// ---- a new instance of the program

// Zombie children of this process, from /proc.
int zombie_children() {
    int count = 0;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        // Not 0, so the test that expects no zombies fails if /proc cannot be read.
        return -1;
    }
    while (const dirent* entry = ::readdir(proc)) {
        // Process directories are named by their number; the other entries of /proc are skipped.
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) {
            continue;
        }
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...; comm may hold spaces, so read after the last ")".
        const auto close = line.rfind(')');
        // A process can vanish between the listing and the reading. Its line is then empty, has no
        // ")" and is passed over.
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int ppid = 0;
        // For "12 (a) b) Z 7" the scan starts after the last ")" and reads Z as the state and 7 as
        // the parent. Only children of this very process count.
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == ::getpid() && state == 'Z') {
            ++count;
        }
    }
    ::closedir(proc);
    return count;
}

class AppInstance : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works with an empty
    // directory path.
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }

    TempDirectory dir_;
};

TEST_F(AppInstance, StartsTheExecutableWithTheNormalisedAddress) {
    const auto program = dir_.path() / "qovra-quran";
    const auto record = dir_.path() / "record";
    testing::write_recording_program(program, record);
    // The address is normalised before it is handed over: "/app/x/../quran" reaches the program as
    // "/app/quran", with the host in lower case.
    const auto result = open_app_instance(
        "HTTPS://" + upper(host) + "/app/x/../quran?room=1",
        [&]() -> std::expected<std::string, std::string> { return program.string(); });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(testing::wait_for_file(record), "1\nhttps://" + host + "/app/quran?room=1\n");
}

TEST_F(AppInstance, LeavesNoZombieBehind) {
    const auto program = dir_.path() / "qovra-quran";
    const auto record = dir_.path() / "record";
    testing::write_recording_program(program, record);
    ASSERT_TRUE(open_app_instance(std::string(build::panel_address), [&]() {
                    return std::expected<std::string, std::string>(program.string());
                }).has_value());
    // The record proves that the child has run. Without this wait the count could be 0 simply
    // because the child had not ended yet.
    ASSERT_TRUE(testing::wait_for_file(record).has_value());
    // The child may still be running when its record appears, and it is a zombie for a moment
    // between its exit and being reaped. So the count is polled every 20 ms for up to 10 seconds.
    // It covers every child of this process, not just the one started here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int zombies = zombie_children();
    while (zombies != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        zombies = zombie_children();
    }
    EXPECT_EQ(zombies, 0);
}

// The address has to be checked before the path is looked up; the flag shows that the callable was
// never reached.
TEST_F(AppInstance, RefusedAddressStartsNothing) {
    bool looked_up = false;
    const auto result = open_app_instance("http://" + host + "/app/quran", [&]() {
        looked_up = true;
        return std::expected<std::string, std::string>("/bin/true");
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "foreign host refused");
    EXPECT_FALSE(looked_up);
}

TEST_F(AppInstance, PassesFailuresOn) {
    // An error from the path lookup comes back with its text unchanged.
    const auto not_found = open_app_instance(std::string(build::panel_address), [] {
        return std::expected<std::string, std::string>(std::unexpected("Permission denied"s));
    });
    ASSERT_FALSE(not_found.has_value());
    EXPECT_EQ(not_found.error(), "Permission denied");

    // Here the lookup succeeds but the file does not exist. The failed start must still reach the
    // caller as an error with the system's text, not as a success whose child dies later.
    const auto missing = (dir_.path() / "missing").string();
    const auto not_started = open_app_instance(std::string(build::panel_address), [&] {
        return std::expected<std::string, std::string>(missing);
    });
    ASSERT_FALSE(not_started.has_value());
    EXPECT_EQ(not_started.error(), "No such file or directory");
}

TEST(OwnExecutable, IsThisTestProgram) {
    const auto path = own_executable_path();
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_TRUE(std::filesystem::path(*path).is_absolute());
    // canonical follows the /proc/self/exe link to the real file, so the function has to return a
    // resolved path as well.
    EXPECT_EQ(std::filesystem::path(*path), std::filesystem::canonical("/proc/self/exe"));
    // Ties the test to the name of its binary: renaming the build target means changing this line.
    EXPECT_EQ(std::filesystem::path(*path).filename(), "further_window_test");
}

} // namespace
} // namespace qovra::shell
