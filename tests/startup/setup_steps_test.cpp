// The pieces of start-up and of the setup hook that need no display: the main window's settings,
// the context thread, the fatal-error convention and the start hand-off with the switch off.
#include "environment_guard.h"
#include "main/startup/fatal_error.h"
#include "main/startup/setup_shell.h"
#include "main/startup/stack_thread.h"
#include "qovra/build_config.h"
#include "scripts/injected_script.h"
#include "signin/start_handoff.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

namespace qovra::shell {
namespace {

using framework::PageAddress;

const std::string panel(build::panel_address);
const std::string host(build::panel_host);

TEST(MainWindowConfig, HoldsTheWindowSettings) {
    // The arguments are the title, the start address, the address to load first and the boot
    // language. Start and first address are equal here, which means there is no hand-off.
    const auto config = main_window_config("Quran", panel, panel, "fa");
    EXPECT_EQ(config.label, "main");
    EXPECT_EQ(config.title, "Quran");
    EXPECT_EQ(config.inner_size.width, 1280);
    EXPECT_EQ(config.inner_size.height, 800);
    // ASSERT rather than EXPECT, because the next lines dereference the optional.
    ASSERT_TRUE(config.min_size);
    EXPECT_EQ(config.min_size->width, 480);
    EXPECT_EQ(config.min_size->height, 360);
    EXPECT_TRUE(config.maximized);
    EXPECT_TRUE(config.visible);
    EXPECT_FALSE(config.drag_drop_handler);
    EXPECT_EQ(config.first_page.kind, PageAddress::Kind::External);
    EXPECT_EQ(config.first_page.value, panel);
}

TEST(MainWindowConfig, ScriptCarriesTheStartAddressNotTheFirstAddress) {
    // The query holds quotes and a backslash, so the address can only enter the script as an
    // escaped string literal: "x\y" with its quotes becomes \"x\\y\". The script keeps the address
    // as given; the URL parser would have turned the quotes into %22.
    const std::string start = "https://" + host + "/a?q=\"x\\y\"";
    const std::string handoff = std::string(build::platform_origin) + "/api/sso/session?t=1";
    const auto config = main_window_config("Quran", start, handoff, "");
    ASSERT_EQ(config.initialization_scripts.size(), 1u);
    // Both globals are assigned ahead of the injected script in one single script, so they are set
    // by the time its code runs. An empty boot language still gets its assignment, as an empty
    // string.
    const std::string expected = "window.__QV_PANEL_URL=\"https://" + host +
                                 "/a?q=\\\"x\\\\y\\\"\";\nwindow.__QV_BOOT_LANG=\"\";\n" +
                                 std::string(scripts::injected_script());
    EXPECT_EQ(config.initialization_scripts[0], expected);
    EXPECT_EQ(config.first_page.kind, PageAddress::Kind::External);
    // Only the page to load takes the hand-off address; the script above still names the start
    // address.
    EXPECT_EQ(config.first_page.value, handoff);
}

TEST(MainWindowConfig, OfflinePageSpeaksTheTitlesLanguage) {
    // A Latin title with the boot language "fa" gives the English page, and the Persian title
    // below with "en" gives the Persian one, so the two inputs are crossed on purpose.
    const auto latin = main_window_config("Quran", panel, panel, "fa");
    ASSERT_TRUE(latin.offline_page);
    EXPECT_EQ(latin.offline_page->language, "en");
    EXPECT_FALSE(latin.offline_page->right_to_left);
    EXPECT_EQ(latin.offline_page->retry, "Retry");
    // The boot language does not decide; the title does, as LANGUAGE may have chosen it.
    const auto persian = main_window_config("\u0642\u0631\u0622\u0646", panel, panel, "en");
    ASSERT_TRUE(persian.offline_page);
    EXPECT_EQ(persian.offline_page->language, "fa");
    EXPECT_TRUE(persian.offline_page->right_to_left);
    // Heading and button are only compared for being different, so the Persian wording can change
    // without touching this test.
    EXPECT_NE(persian.offline_page->heading, latin.offline_page->heading);
    EXPECT_NE(persian.offline_page->retry, latin.offline_page->retry);
    EXPECT_TRUE(latin.reload_keys);
    EXPECT_TRUE(persian.reload_keys);
}

TEST(MainWindowConfig, AHandOffIsRetriedFromTheStartAddress) {
    const std::string start = "HTTPS://" + host + "/a?q=1";
    const std::string handoff =
        std::string(build::platform_origin) + "/api/sso/session?ticket=secret-ticket&next=%2Fa";
    const auto handed = main_window_config("Quran", start, handoff, "");
    // First and start address differ, so a retry address must be set. It leaves out the hand-off
    // address with its ticket and leads back to the plain start address.
    ASSERT_TRUE(handed.first_page_retry);
    EXPECT_EQ(*handed.first_page_retry, "https://" + host + "/a?q=1");
    // Without a hand-off the failed address itself is retried.
    EXPECT_FALSE(main_window_config("Quran", start, start, "").first_page_retry);
}

struct FirstPageCase {
    std::string first_address;
    PageAddress::Kind kind;
    std::string value;
};

class FirstPage : public ::testing::TestWithParam<FirstPageCase> {};

// An address with the web prefix is loaded in its parsed form: the default port 443 is dropped and
// a blank becomes %20. Anything else, the empty string included, gives the packaged index.html,
// whatever path the address had.
TEST_P(FirstPage, WebAddressesParsedOthersThePlaceholder) {
    const auto config = main_window_config("Quran", panel, GetParam().first_address, "");
    EXPECT_EQ(config.first_page.kind, GetParam().kind);
    EXPECT_EQ(config.first_page.value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstPage,
    ::testing::Values(
        // Loaded as the parser writes it back.
        FirstPageCase{"HTTPS://" + host + "/App", PageAddress::Kind::External,
                      "https://" + host + "/App"},
        FirstPageCase{"https://" + host + ":443/x y", PageAddress::Kind::External,
                      "https://" + host + "/x%20y"},
        FirstPageCase{"qovra-app://localhost/x", PageAddress::Kind::App, "index.html"},
        FirstPageCase{"", PageAddress::Kind::App, "index.html"}));

TEST(MainWindowConfigDeath, UnparsableWebAddressIsFatal) {
    EXPECT_DEATH((void)main_window_config("Quran", panel, "https://", ""),
                 "^invalid start address: ");
}

TEST(FatalError, WritesMessageColonErrorAndAborts) {
    // The pattern is anchored at both ends, so any further output on stderr would fail the test,
    // as would a missing line end.
    EXPECT_DEATH(fatal_error("error while running qovra desktop shell", "no display"),
                 "^error while running qovra desktop shell: no display\n$");
}

TEST(StackThread, RunsOnAThreadOfItsOwnWithTheRequestedStack) {
    const auto caller = std::this_thread::get_id();
    struct Seen {
        std::thread::id thread;
        std::size_t stack = 0;
    };
    // The lambda runs on the new thread and hands its findings back by value; the comparison with
    // the caller's thread happens here.
    auto seen = run_on_stack<Seen>(context_thread_stack, [] {
        Seen s{std::this_thread::get_id(), 0};
        pthread_attr_t attributes;
        // If the attributes cannot be read, the stack size stays 0 and the size check below fails
        // instead of passing unnoticed.
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &s.stack);
            pthread_attr_destroy(&attributes);
        }
        return s;
    });
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_NE(seen->thread, caller);
    // At least, not exactly: the system may give a thread more stack than was asked for.
    EXPECT_GE(seen->stack, context_thread_stack);
    // A deep frame that a small default stack would not hold.
    auto deep = run_on_stack<int>(context_thread_stack, [] {
        // volatile keeps the compiler from dropping the array. Writing to both ends touches the
        // full 6 MiB span, and 1 + 2 gives the 3 expected below.
        volatile char buffer[6 * 1024 * 1024];
        buffer[0] = 1;
        buffer[sizeof(buffer) - 1] = 2;
        return buffer[0] + buffer[sizeof(buffer) - 1];
    });
    ASSERT_TRUE(deep) << deep.error();
    EXPECT_EQ(*deep, 3);
}

TEST(StackThread, ThreadThatCannotBeMadeGivesTheSystemText) {
    // Below PTHREAD_STACK_MIN the request is refused before any thread exists.
    auto result = run_on_stack<int>(1, [] { return 1; });
    ASSERT_FALSE(result);
    // This is the C library's English text for EINVAL; the lambda never runs.
    EXPECT_EQ(result.error(), "Invalid argument");
}

TEST(StartHandoff, SwitchOffLogsAndGivesTheStartAddress) {
    // Declared first, so the variable is put back however the test ends.
    qovra::testing::EnvironmentGuard environment;
    environment.set("QOVRA_SHARED_SIGNIN", "0");
    ::testing::internal::CaptureStderr();
    const std::string first = signin_shell::start_handoff("https://" + host + "/x");
    // The whole captured text is compared, so with the switch off this one line is all that may be
    // logged. The address comes back unchanged.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[qovra-signin] start: off\n");
    EXPECT_EQ(first, "https://" + host + "/x");
}

} // namespace
} // namespace qovra::shell
