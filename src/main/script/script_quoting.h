// Writing a text as a double-quoted script string literal that evaluates back to the same text.
#pragma once

#include <string>
#include <string_view>

namespace qovra::shell {

// `text` between double quotes, with quotes, backslashes, tab, LF and CR escaped by their short
// forms and every combining (Grapheme_Extend) or non-printable character (Cc, Cf, Cs, Co, Cn,
// Zl, Zp, and Zs other than the space) written as \u{hex}. Everything else is copied.
//
// Ill-formed UTF-8: each maximal ill-formed subsequence stands for one U+FFFD and is written as
// \u{fffd}, so the literal is always well-formed UTF-8 and always valid script.
std::string quote_script_string(std::string_view text);

} // namespace qovra::shell
