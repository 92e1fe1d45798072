// The start-address rule's guard against addresses the main window would not load, the web
// prefix test that picks the first page, and the sign-in switches of the command line.
#include "environment_guard.h"
#include "main/startup/signin_cli.h"
#include "main/startup/start_address.h"
#include "main/startup/web_prefix.h"
#include "qovra/build_config.h"
#include "signin/signin_switch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qovra::shell {
namespace {

const std::string host(build::panel_host);

// When accepted is false, the rule must fall back to the panel address.
struct AddressCase {
    std::string argument;
    bool accepted;
};

class LoadableStartAddress : public ::testing::TestWithParam<AddressCase> {};

// Whatever the rule accepts must pass the web prefix test, or the main window would show the
// placeholder page for an address the user was promised.
TEST_P(LoadableStartAddress, AcceptedOnlyWhenTheWindowLoadsIt) {
    // The first element stands for the program name, as in argv; the address under test follows
    // it.
    const std::vector<std::string> command_line{"qovra-quran", GetParam().argument};
    const std::string settled = settle_start_address(command_line);
    if (GetParam().accepted) {
        EXPECT_EQ(settled, GetParam().argument);
        EXPECT_TRUE(passes_web_prefix(settled));
    } else {
        EXPECT_EQ(settled, build::panel_address);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadableStartAddress,
                         ::testing::Values(AddressCase{"HTTPS://" + host + "/app/quran", true},
                                           AddressCase{"Https://" + host + "/x", true},
                                           AddressCase{"https://" + host + "/x", true},
                                           AddressCase{" https://" + host + "/x", false},
                                           AddressCase{"\thttps://" + host + "/x", false},
                                           AddressCase{"\x01https://" + host + "/x", false},
                                           AddressCase{"h\ttps://" + host + "/x", false},
                                           AddressCase{"ht\ntps://" + host + "/x", false}));

struct PrefixCase {
    std::string text;
    bool passes;
};

class WebPrefix : public ::testing::TestWithParam<PrefixCase> {};

// Only the prefix is judged, not whether the text is a usable address: "hTtP" passes with nothing
// after it, while "htt" is too short and a leading blank shifts the four bytes.
TEST_P(WebPrefix, FirstFourBytesAreHttpInAnyAsciiCase) {
    EXPECT_EQ(passes_web_prefix(GetParam().text), GetParam().passes) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebPrefix,
    ::testing::Values(PrefixCase{"https://x/", true}, PrefixCase{"http://x/", true},
                      PrefixCase{"HTTPS://X/", true}, PrefixCase{"hTtP", true},
                      PrefixCase{"htt", false}, PrefixCase{"", false},
                      PrefixCase{" https://x/", false}, PrefixCase{"qovra-app://localhost/", false},
                      PrefixCase{"index.html", false},
                      // U+0130 and the Kelvin sign fold to ASCII only under full case mapping.
                      PrefixCase{"h\xc4\xb0tp", false}, PrefixCase{"\xe2\x84\xaattp", false}));

// found is nullopt when no argument is a switch.
struct SwitchCase {
    std::vector<std::string> command_line;
    std::optional<SigninSwitch> found;
};

class SigninSwitches : public ::testing::TestWithParam<SwitchCase> {};

// The first element is compared too, so a command line holding nothing but "--qovra-signout" still
// selects it.
TEST_P(SigninSwitches, ComparedWholeWithEveryArgument) {
    EXPECT_EQ(find_signin_switch(GetParam().command_line), GetParam().found);
}

// With both switches given, state wins although signout stands first, so precedence does not
// follow the order of the arguments. Matching is by the whole argument and exact case: an added
// "=1", a leading blank or a shortened name selects nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SigninSwitches,
    ::testing::Values(
        SwitchCase{{"qovra-quran"}, std::nullopt},
        SwitchCase{{"qovra-quran", "--qovra-signin-state"}, SigninSwitch::state},
        SwitchCase{{"qovra-quran", "https://x/", "--qovra-signout"}, SigninSwitch::signout},
        SwitchCase{{"qovra-quran", "--qovra-signout", "--qovra-signin-state"}, SigninSwitch::state},
        SwitchCase{{"--qovra-signout"}, SigninSwitch::signout},
        SwitchCase{{"qovra-quran", "--qovra-signout=1"}, std::nullopt},
        SwitchCase{{"qovra-quran", "--QOVRA-SIGNOUT"}, std::nullopt},
        SwitchCase{{"qovra-quran", "--qovra-signin"}, std::nullopt},
        SwitchCase{{"qovra-quran", " --qovra-signout"}, std::nullopt}));

struct EnabledCase {
    // nullopt means that the variable is not set at all, which is a different case from the empty
    // string.
    std::optional<std::string> value;
    bool enabled;
};

class SharedSigninSwitch : public ::testing::TestWithParam<EnabledCase> {};

// Sign-in sharing is on by default. Surrounding white space is ignored, after which only a single
// "0" turns it off; "00", "off" and "false" leave it on.
TEST_P(SharedSigninSwitch, OffOnlyForZero) {
    qovra::testing::EnvironmentGuard environment;
    environment.set("QOVRA_SHARED_SIGNIN", GetParam().value);
    EXPECT_EQ(signin_shell::shared_signin_enabled(), GetParam().enabled)
        << GetParam().value.value_or("(unset)");
}

// White space includes U+00A0 and U+3000, given here as UTF-8 bytes. That literal is split before
// the "0" because a hex escape takes every hex digit that follows it. Values with the byte 0xff
// are not valid UTF-8 and count as on, even when they begin with "0".
INSTANTIATE_TEST_SUITE_P(Cases, SharedSigninSwitch,
                         ::testing::Values(EnabledCase{std::nullopt, true}, EnabledCase{"0", false},
                                           EnabledCase{" \t0\n", false},
                                           EnabledCase{"\xc2\xa0"
                                                       "0\xe3\x80\x80",
                                                       false},
                                           EnabledCase{"", true}, EnabledCase{"00", true},
                                           EnabledCase{"false", true}, EnabledCase{"off", true},
                                           EnabledCase{"1", true}, EnabledCase{"0\xff", true},
                                           EnabledCase{"\xff", true}));

// The value changes between two calls in one process, so an answer kept from the first call would
// fail the second check.
TEST(SharedSigninSwitch, ReadAfreshOnEveryCall) {
    qovra::testing::EnvironmentGuard environment;
    environment.set("QOVRA_SHARED_SIGNIN", "0");
    EXPECT_FALSE(signin_shell::shared_signin_enabled());
    environment.set("QOVRA_SHARED_SIGNIN", "1");
    EXPECT_TRUE(signin_shell::shared_signin_enabled());
}

} // namespace
} // namespace qovra::shell
