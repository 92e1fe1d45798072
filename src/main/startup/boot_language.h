// The page's boot language: a two-byte language code from the locale, or nothing.
#pragma once

#include <string>

namespace qovra::shell {

// The lower-cased language part of the first of LC_ALL, LC_MESSAGES and LANG whose part is
// exactly two UTF-8 bytes long; empty when none is. LANGUAGE is deliberately not read: the page
// wants the locale the session runs in, not the translation preference list.
std::string boot_language();

} // namespace qovra::shell
