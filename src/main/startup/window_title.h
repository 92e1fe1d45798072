// The main window's title, chosen from the user's locale the way message catalogues choose.
#pragma once

#include <string>
#include <string_view>

namespace qovra::shell {

inline constexpr std::string_view title_latin = "Quran";
inline constexpr std::string_view title_persian = "\u0642\u0631\u0622\u0646";

// Whether a locale name or language tag names Persian ("fa_IR.UTF-8", "prs-AF", "FAS").
bool is_persian_locale(std::string_view text);

// "Quran", or its Persian spelling when the user's language is Persian. Reads LC_ALL,
// LC_MESSAGES, LANG and LANGUAGE; unset or non-UTF-8 values count as absent.
std::string window_title_for_locale();

} // namespace qovra::shell
