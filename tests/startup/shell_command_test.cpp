/*
 * Checks that a command name selects a command only when it matches exactly. One parameterised
 * test serves two tables: the first pairs handled names with their enumerator, the second holds
 * near misses that must give nullopt. A new command needs a line in the first table, and its name
 * must not be among the refused ones.
 */
#include "main/commands/shell_command.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace qovra::shell {
namespace {

struct NameCase {
    // A std::string, so a name can hold a zero byte. The last refused case is built with the
    // explicit length 9 for that reason: as a plain literal it would end at the zero byte and
    // equal the handled "tts_stop".
    std::string name;
    std::optional<ShellCommand> expected;
};

class CommandNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(CommandNames, MatchExactly) {
    EXPECT_EQ(match_shell_command(GetParam().name), GetParam().expected) << GetParam().name;
}

using enum ShellCommand;
// qovra_gate_open and qovra_gate_show share the value gate, so the enumerator alone does not tell
// which of the two names was sent.
INSTANTIATE_TEST_SUITE_P(
    Handled, CommandNames,
    ::testing::Values(
        NameCase{"tts_available", tts_available}, NameCase{"tts_speak", tts_speak},
        NameCase{"tts_stop", tts_stop}, NameCase{"qovra_gate_open", gate},
        NameCase{"qovra_gate_show", gate}, NameCase{"qovra_app_ready", app_ready},
        NameCase{"qovra_window_ctl", window_ctl}, NameCase{"qovra_open_window", open_window},
        NameCase{"qovra_open_app_window", open_app_window},
        NameCase{"qovra_update_begin", update_begin}, NameCase{"qovra_update_chunk", update_chunk},
        NameCase{"qovra_update_install", update_install},
        NameCase{"qovra_signin_state", signin_state}, NameCase{"qovra_signin_mint", signin_mint},
        NameCase{"qovra_signin_share", signin_share},
        NameCase{"qovra_signin_forget", signin_forget},
        NameCase{"qovra_signin_forget_here", signin_forget_here}));

// Names a page could send that must select nothing: other cases, blanks, prefixes, extensions,
// names of the same length as a handled one, and the granted names without a handler.
INSTANTIATE_TEST_SUITE_P(
    Refused, CommandNames,
    ::testing::Values(
        NameCase{"TTS_STOP", std::nullopt}, NameCase{"tts_stop ", std::nullopt},
        NameCase{" tts_stop", std::nullopt}, NameCase{"qovra_gate", std::nullopt},
        NameCase{"qovra_gate_opens", std::nullopt}, NameCase{"qovra_gate_opeN", std::nullopt},
        NameCase{"qovra_signin_forget_her", std::nullopt},
        NameCase{"qovra_signin_forget_here_", std::nullopt}, NameCase{"tts_stor", std::nullopt},
        NameCase{"yorv_devtools", std::nullopt}, NameCase{"yorv_private_window", std::nullopt},
        NameCase{"yorv_set_options", std::nullopt}, NameCase{"plugin:app|name", std::nullopt},
        NameCase{"", std::nullopt}, NameCase{std::string("tts_stop\0", 9), std::nullopt}));

} // namespace
} // namespace qovra::shell
