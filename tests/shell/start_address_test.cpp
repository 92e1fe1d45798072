/*
 * Checks how the program settles what it opens at startup and which WebKit variables it sets. Only
 * the first argument after the program name is considered: an https address on the panel host is
 * used exactly as typed, and anything else gives way to the built-in panel address. The start
 * context is then checked to carry that address and a title chosen from the locale. The expected
 * values are built from the configured host, so they follow the build settings.
 */
#include "environment_guard.h"
#include "main/startup/start_address.h"
#include "main/startup/window_title.h"
#include "qovra/build_config.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace qovra::shell {
namespace {

using testing::EnvironmentGuard;

const std::string host(build::panel_host);
const std::string panel(build::panel_address);

// Changes ASCII letters only, whatever the locale, and leaves other bytes alone.
std::string upper(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return text;
}

struct StartCase {
    std::string name;
    std::vector<std::string> arguments; // after the program name
    bool accepted;                      // the first argument is used as typed
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartAddressRule : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartAddressRule, SettlesAddress) {
    const StartCase& c = GetParam();
    // The program name comes first, as in argv, so the rule has to look at index 1.
    std::vector<std::string> command_line{"qovra-quran"};
    command_line.insert(command_line.end(), c.arguments.begin(), c.arguments.end());
    // at(0) is reached only for accepted cases, so the case without arguments does not throw.
    const std::string expected = c.accepted ? c.arguments.at(0) : panel;
    EXPECT_EQ(settle_start_address(command_line), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartAddressRule,
    ::testing::Values(
        StartCase{"NoArgument", {}, false},
        StartCase{"OtherPathAndQuery", {"https://" + host + "/app/other?x=1&y=%22#top"}, true},
        StartCase{
            "CapitalSchemeAndHostKeptAsTyped", {"HTTPS://" + upper(host) + "/App/Quran"}, true},
        StartCase{"WithPort", {"https://" + host + ":8443/app/quran"}, true},
        StartCase{"WithUserAndPassword", {"https://user:secret@" + host + "/app/quran"}, true},
        StartCase{"QuoteAndBackslashInQuery", {"https://" + host + "/a?q=\"x\\y\""}, true},
        // The host is compared after parsing, so a percent-encoded dot still names the panel host.
        StartCase{"PercentEncodedHost",
                  {"https://" + host.substr(0, host.find('.')) + "%2E" +
                   host.substr(host.find('.') + 1) + "/"},
                  true},
        StartCase{"PlainHttp", {"http://" + host + "/app/quran"}, false},
        StartCase{"Subdomain", {"https://sub." + host + "/"}, false},
        StartCase{"HostAsPrefixOfAnother", {"https://" + host + ".evil.test/"}, false},
        StartCase{"HostAsSuffixOfAnother", {"https://x" + host + "/"}, false},
        StartCase{"TrailingDotIsAnotherHost", {"https://" + host + "./"}, false},
        StartCase{"CredentialsPointingElsewhere", {"https://" + host + "@evil.test/"}, false},
        StartCase{"OtherHost", {"https://example.org/app/quran"}, false},
        StartCase{"OtherScheme", {"wss://" + host + "/"}, false},
        StartCase{"BareHostName", {host}, false}, StartCase{"PathOnly", {"/app/quran"}, false},
        StartCase{"AnyWord", {"hello"}, false}, StartCase{"EmptyArgument", {""}, false},
        StartCase{"SignInLikeSwitch", {"--verbose"}, false},
        StartCase{"InvalidUtf8InPath", {"https://" + host + "/\xff\xfe"}, false},
        StartCase{"InvalidUtf8InHost", {"https://" + host + "\xc0\xae/"}, false},
        StartCase{"AcceptableSecondArgumentIgnored", {"hello", "https://" + host + "/x"}, false},
        StartCase{
            "LaterArgumentsDoNotMatter", {"https://" + host + "/x", "https://evil.test/"}, true}),
    [](const auto& info) { return info.param.name; });

// Fails if the configured address is spelled in a form that does not come back unchanged.
TEST(StartAddress, PanelAddressWrittenBackIsTheBuiltInText) {
    EXPECT_EQ(panel_address_written_back(), panel);
}

TEST(StartAddress, ContextCarriesTitleAndAddressUnchanged) {
    EnvironmentGuard env;
    // These three take precedence over LANG, so they must be unset for the Persian locale below to
    // decide the title.
    env.set("LC_ALL", std::nullopt);
    env.set("LC_MESSAGES", std::nullopt);
    env.set("LANGUAGE", std::nullopt);
    env.set("LANG", "fa_IR.UTF-8");
    // Capitals in the scheme and host would reveal any normalizing of the address on its way into
    // the context.
    const std::string typed = "HTTPS://" + upper(host) + "/app/quran?lang=fa";
    const std::vector<std::string> command_line{"qovra-quran", typed};
    const StartContext context = make_start_context(command_line);
    EXPECT_EQ(context.title, title_persian);
    // The address is held through a pointer, so a null has to end the test before the next line
    // reads it.
    ASSERT_NE(context.start_address, nullptr);
    EXPECT_EQ(*context.start_address, typed);
}

struct EnvironmentCase {
    std::string name;
    // Absent means the variable is unset, which differs from set but empty.
    std::optional<std::string> dmabuf_before;
    std::optional<std::string> compositing_before;
    std::string dmabuf_after;
    std::string compositing_after;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) {
    *os << c.name;
}

class WebKitEnvironmentDefaults : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(WebKitEnvironmentDefaults, SetOnlyWhenAbsent) {
    const EnvironmentCase& c = GetParam();
    EnvironmentGuard env;
    env.set("WEBKIT_DISABLE_DMABUF_RENDERER", c.dmabuf_before);
    env.set("WEBKIT_DISABLE_COMPOSITING_MODE", c.compositing_before);
    apply_webkit_environment_defaults();
    // An unset variable compares unequal to any string, so this also checks that the variable
    // exists.
    EXPECT_EQ(EnvironmentGuard::get("WEBKIT_DISABLE_DMABUF_RENDERER"), c.dmabuf_after);
    EXPECT_EQ(EnvironmentGuard::get("WEBKIT_DISABLE_COMPOSITING_MODE"), c.compositing_after);
}

// Presence decides, not content: "0" and an empty value are both kept. Each variable is handled by
// itself, so in ZeroKept the first stays "0" while the missing second becomes "1".
INSTANTIATE_TEST_SUITE_P(
    Cases, WebKitEnvironmentDefaults,
    ::testing::Values(EnvironmentCase{"BothAbsent", std::nullopt, std::nullopt, "1", "1"},
                      EnvironmentCase{"ZeroKept", "0", std::nullopt, "0", "1"},
                      EnvironmentCase{"EmptyKept", "", std::nullopt, "", "1"},
                      EnvironmentCase{"OtherValueKept", std::nullopt, "yes", "1", "yes"},
                      EnvironmentCase{"BothPresent", "0", "", "0", ""}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace qovra::shell
