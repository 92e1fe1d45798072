// The path, query and fragment of an address, as a path on the platform origin.
#pragma once

#include <string>
#include <string_view>

namespace qovra::signin {

// Keeps what follows the first "://", from the first of / ? # on, led by one slash; never
// a "//" that would name another host.
std::string same_origin_path(std::string_view text);

} // namespace qovra::signin
