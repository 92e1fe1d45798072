// The constructor string parser: "https://*.example.com/:path*" into URLPatternInit pieces.
#pragma once

#include "url/pattern/error.h"
#include "url/pattern/init.h"

#include <expected>
#include <string_view>

namespace qovra::urlpattern {

std::expected<Init, PatternError> parse_constructor_string(std::string_view input);

} // namespace qovra::urlpattern
