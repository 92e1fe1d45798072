// One compiled component of a URL pattern: its normalised pattern string, its group names and
// the program that matches it.
#pragma once

#include "url/pattern/error.h"
#include "url/pattern/matcher.h"
#include "url/pattern/parser.h"
#include "url/pattern/part.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qovra::urlpattern {

struct Component {
    std::string pattern_string;
    std::vector<std::string> group_names;
    Program program;
};

// Patterns with a regular-expression group are refused here: nothing in this program runs
// regular expressions from pattern text.
std::expected<Component, PatternError> compile_component(std::string_view input,
                                                         EncodingCallback encoding_callback,
                                                         const Options& options);

// Whether the protocol component matches any of the special schemes.
bool protocol_component_matches_special_scheme(const Component& protocol);

} // namespace qovra::urlpattern
