// Which first pages the main window loads as web addresses.
#pragma once

#include <string_view>

namespace qovra::shell {

// Whether `address` begins with "http", ignoring ASCII case: the parser accepts "HTTPS://…", and
// an accepted start address must never fall back to the placeholder page.
bool passes_web_prefix(std::string_view address) noexcept;

} // namespace qovra::shell
