// The name the program goes by, whatever its file is called: the window class that the desktop
// entry's StartupWMClass matches, the folders WebKit keeps the page data in, and the prefix of
// its diagnostics.
#pragma once

#include <string_view>

namespace qovra::shell {

inline constexpr std::string_view program_name = "qovra-quran";

} // namespace qovra::shell
