// The shared sign-in switch, read from QOVRA_SHARED_SIGNIN at every call.
#include "signin/signin_switch.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

struct SwitchCase {
    std::optional<std::string> value; // nothing: unset
    bool enabled;
};

TEST(SharedSigninSwitch, OnlyAZeroTrimmedOfUnicodeBlanksTurnsItOff) {
    const SwitchCase cases[] = {
        {std::nullopt, true},
        {"0", false},
        {" 0\t\n", false},
        {"\u00a00\u3000", false},
        {"\u20280\u0085", false},
        {"", true},
        {"00", true},
        {"false", true},
        {"off", true},
        {"0 0", true},
        {"1", true},
        {"\xff", true},
        {"0\xff", true},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.value ? "\"" + *c.value + "\"" : "unset");
        // An unset variable and an empty one are separate cases, so the first has to remove what
        // the round before has set.
        if (c.value)
            ::setenv("QOVRA_SHARED_SIGNIN", c.value->c_str(), 1);
        else
            ::unsetenv("QOVRA_SHARED_SIGNIN");
        EXPECT_EQ(qovra::signin_shell::shared_signin_enabled(), c.enabled);
    }
    ::unsetenv("QOVRA_SHARED_SIGNIN");
}

} // namespace
