// The script that every window runs in its main frame before any page script: the desktop
// bridge followed by the launcher guard, with the platform domain of this build filled in.
#pragma once

#include <string_view>

namespace qovra::scripts {

// The whole script text, fixed at build time. The lines that set its globals go in front of it.
std::string_view injected_script();

} // namespace qovra::scripts
