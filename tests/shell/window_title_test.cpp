/*
 * Checks which of two window titles is chosen from LC_ALL, LC_MESSAGES, LANG and LANGUAGE, and
 * which locale names count as Persian. One table of rows sets the four variables and compares the
 * title that comes back; the other hands a string straight to the recogniser, without the
 * environment. The variables belong to the whole process, so a row has to settle all four before
 * it asks for the title.
 */
#include "environment_guard.h"
#include "main/startup/window_title.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace qovra::shell {
namespace {

using testing::EnvironmentGuard;
using Value = std::optional<std::string>;
// Kept apart from "", which stands for a variable that is set but empty: an empty LC_ALL is passed
// over and LANG decides.
const Value unset = std::nullopt;

struct TitleCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    std::string name;
    Value lc_all;
    Value lc_messages;
    Value lang;
    Value language;
    bool persian;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TitleCase; without it a failing row is shown as raw bytes.
void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

class TitleFromLocale : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleFromLocale, ChoosesTitle) {
    const TitleCase& c = GetParam();
    EnvironmentGuard env;
    // Absent values are passed on too: a variable left out here would keep what the calling shell
    // gave it and could change the title.
    env.set("LC_ALL", c.lc_all);
    env.set("LC_MESSAGES", c.lc_messages);
    env.set("LANG", c.lang);
    env.set("LANGUAGE", c.language);
    EXPECT_EQ(window_title_for_locale(), c.persian ? title_persian : title_latin);
}

// The locale is the first non-blank value of LC_ALL, LC_MESSAGES and LANG. LANGUAGE can override
// it, but not when there is no locale or it is C. Take LANG "en_US.UTF-8" with LANGUAGE " : \tfa
// :en": the colons give a blank entry, "fa" and "en"; the blank one is skipped and the trimmed
// "fa" decides, so the title is Persian.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleFromLocale,
    ::testing::Values(
        TitleCase{"NothingSet", unset, unset, unset, unset, false},
        TitleCase{"LangPersian", unset, unset, "fa_IR.UTF-8", unset, true},
        TitleCase{"LangDari", unset, unset, "prs_AF", unset, true},
        TitleCase{"LangHyphenTag", unset, unset, "fa-IR", unset, true},
        TitleCase{"LangCapitals", unset, unset, "FA_ir", unset, true},
        TitleCase{"LangThreeLetterCode", unset, unset, "fas", unset, true},
        TitleCase{"LangPashtoIsNotPersian", unset, unset, "ps_AF", unset, false},
        TitleCase{"LangLongerWordIsNotPersian", unset, unset, "fars", unset, false},
        TitleCase{"LcAllWins", "en_US.UTF-8", unset, "fa_IR.UTF-8", unset, false},
        TitleCase{"LcMessagesBeforeLang", unset, "per_IR", "en_US", unset, true},
        TitleCase{"EmptyLcAllPassedOver", "", unset, "fa_IR.UTF-8", unset, true},
        TitleCase{"BlankLcAllPassedOver", " \t\u3000", unset, "fa_IR.UTF-8", unset, true},
        TitleCase{"CUtf8IgnoresLanguage", unset, unset, "C.UTF-8", "fa", false},
        TitleCase{"CIgnoresLanguage", unset, unset, "C", "fa", false},
        TitleCase{"PosixIgnoresLanguage", unset, unset, "POSIX", "fa", false},
        TitleCase{"TrimmedCIsStillC", unset, unset, " C ", "fa", false},
        TitleCase{"LowerCaseCIsNotC", unset, unset, "c", "fa", true},
        TitleCase{"PosixUtf8IsNotC", unset, unset, "POSIX.UTF-8", "fa", true},
        TitleCase{"LanguageFirstEntryPersian", unset, unset, "en_US.UTF-8", "fa:en", true},
        TitleCase{"LanguageOnlyFirstEntryCounts", unset, unset, "en_US.UTF-8", "en:fa", false},
        TitleCase{"LanguageEmptyFirstEntrySkipped", unset, unset, "en_US.UTF-8", ":fa", true},
        TitleCase{"LanguageBlankEntriesTrimmed", unset, unset, "en_US.UTF-8", " : \tfa :en", true},
        TitleCase{"LanguageOnlyColonsAndBlanksLocaleDecides", unset, unset, "en_US.UTF-8",
                  " : :: ", false},
        TitleCase{"LanguageOnlyColonsPersianLocale", unset, unset, "fa_IR", ":::", true},
        TitleCase{"LanguageOverridesPersianLocale", unset, unset, "fa_IR", "en", false},
        TitleCase{"LanguageWithoutLocale", unset, unset, unset, "fa", false},
        TitleCase{"WhiteSpaceAroundValueTrimmed", unset, unset, " fa_IR ", unset, true},
        TitleCase{"NoBreakSpaceTrimmed", unset, unset, "\u00a0fa_IR\u2028", unset, true},
        TitleCase{"InvalidUtf8LcAllCountsAsUnset", "\xff\xfe", unset, "fa_IR.UTF-8", unset, true},
        TitleCase{"InvalidUtf8LanguageCountsAsUnset", unset, unset, "fa_IR", "en\xc3", true},
        TitleCase{"InvalidUtf8LangLeavesNoLocale", unset, unset, "fa\xc0\xaf", unset, false}),
    [](const auto& info) { return info.param.name; });

struct PersianCase {
    std::string name;
    std::string text;
    bool persian;
};

void PrintTo(const PersianCase& c, std::ostream* os) {
    *os << c.name;
}

class PersianLocale : public ::testing::TestWithParam<PersianCase> {};

TEST_P(PersianLocale, Recognises) {
    EXPECT_EQ(is_persian_locale(GetParam().text), GetParam().persian);
}

// The language is what stands before the first separator, so "fa@latin" and "fa.UTF-8" both give
// "fa", while "_fa" gives an empty language and fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, PersianLocale,
    ::testing::Values(
        PersianCase{"Empty", "", false}, PersianCase{"Blank", " \n ", false},
        PersianCase{"Fa", "fa", true}, PersianCase{"Fas", "fas", true},
        PersianCase{"Per", "PER", true}, PersianCase{"Pes", "pes_IR", true},
        PersianCase{"Prs", "prs-AF", true}, PersianCase{"AtModifier", "fa@latin", true},
        PersianCase{"Codeset", "fa.UTF-8", true}, PersianCase{"TrimmedFirst", "\tfa_IR\n", true},
        PersianCase{"SeparatorFirst", "_fa", false}, PersianCase{"OtherLanguage", "de_DE", false},
        // Only A to Z fold; a look-alike letter never matches.
        PersianCase{"CyrillicLookalike", "f\u0430", false}, PersianCase{"Prefix", "f", false}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace qovra::shell
