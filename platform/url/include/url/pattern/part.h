// The part list that a pattern string parses into, and the options that shape it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qovra::urlpattern {

enum class PartType {
    FixedText,
    Regexp,          // a custom regular expression: parsed, then refused by the compiler
    SegmentWildcard, // up to the next delimiter code point, e.g. ":name"
    FullWildcard,    // anything, e.g. "*"
};

enum class PartModifier { None, Optional, ZeroOrMore, OneOrMore };

// Strings are UTF-8. Fixed text, prefix and suffix hold the encoding callback's output.
struct Part {
    PartType type = PartType::FixedText;
    std::string value; // fixed text, or the regular expression of a regexp part
    PartModifier modifier = PartModifier::None;
    std::string name;
    std::string prefix;
    std::string suffix;

    bool operator==(const Part&) const = default;
};

using PartList = std::vector<Part>;

struct Options {
    std::optional<char32_t> delimiter_code_point; // ASCII when set
    std::optional<char32_t> prefix_code_point;    // ASCII when set
    bool ignore_case = false;
};

inline Options default_options() {
    return {};
}
inline Options hostname_options() {
    return {U'.', std::nullopt, false};
}
inline Options pathname_options() {
    return {U'/', U'/', false};
}

} // namespace qovra::urlpattern
