#include "environment_guard.h"
#include "main/startup/boot_language.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace qovra::shell {
namespace {

using testing::EnvironmentGuard;
using Value = std::optional<std::string>;
const Value unset = std::nullopt;

struct BootCase {
    std::string name;
    Value lc_all;
    Value lc_messages;
    Value lang;
    std::string expected;
};

void PrintTo(const BootCase& c, std::ostream* os) {
    *os << c.name;
}

class BootLanguage : public ::testing::TestWithParam<BootCase> {};

TEST_P(BootLanguage, PicksTwoByteLanguage) {
    const BootCase& c = GetParam();
    EnvironmentGuard env;
    env.set("LC_ALL", c.lc_all);
    env.set("LC_MESSAGES", c.lc_messages);
    env.set("LANG", c.lang);
    // Never consulted here, so a Persian entry must not leak into the result.
    env.set("LANGUAGE", "fa");
    EXPECT_EQ(boot_language(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BootLanguage,
    ::testing::Values(
        BootCase{"NothingSet", unset, unset, unset, ""},
        BootCase{"LangPersian", unset, unset, "fa_IR.UTF-8", "fa"},
        BootCase{"OneByteCPassedOver", unset, "C", "fa_IR.UTF-8", "fa"},
        BootCase{"LcAllUpperCaseHyphen", "EN-us", unset, "fa_IR", "en"},
        BootCase{"PosixTooLong", unset, unset, "POSIX", ""},
        BootCase{"PosixPassedOverForLater", "POSIX", unset, "de_DE", "de"},
        BootCase{"ThreeLetterCodePassedOver", "fas_IR", unset, "ar_EG", "ar"},
        BootCase{"AtSignEndsPart", unset, unset, "sr@latin", "sr"},
        BootCase{"FullStopEndsPart", unset, unset, "ja.eucJP", "ja"},
        BootCase{"TwoByteLetter", unset, unset, "\u00e9", "\u00e9"},
        BootCase{"TwoByteCapitalLowered", unset, unset, "\u00c9_FR", "\u00e9"},
        // Full lower-casing: U+0130 becomes "i" plus a combining dot (three bytes), so together
        // with another letter the part is four bytes; simple mapping would wrongly give "ix".
        BootCase{"FullLowerCasingGrowsText", "\u0130X_TR", unset, "en_US", "en"},
        BootCase{"NotTrimmed", unset, unset, " en_US", ""},
        BootCase{"EmptyValuePassedOver", "", "", "pt_BR", "pt"},
        BootCase{"InvalidUtf8Skipped", "\xff\xfe", unset, "it_IT", "it"},
        BootCase{"InvalidUtf8TwoBytesSkipped", unset, "\xc3\x28", unset, ""},
        BootCase{"LcMessagesBeforeLang", unset, "nl_NL", "fa_IR", "nl"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace qovra::shell
