/*
 * Turns one component's pattern text into a Component that holds a matcher program, group names
 * and a normalised pattern string, all derived from one part list. It also tells whether a
 * compiled protocol can match a special scheme.
 */
#include "url/pattern/component.h"

#include <array>

namespace qovra::urlpattern {

std::expected<Component, PatternError> compile_component(std::string_view input,
                                                         EncodingCallback encoding_callback,
                                                         const Options& options) {
    // 1. Parse the pattern string into a part list.
    auto parts = parse_pattern_string(input, options, encoding_callback);
    if (!parts)
        return std::unexpected(parts.error());
    // 2. In place of the regular expression: refuse custom ones, build the matcher's program.
    Component component;
    // Names are pushed in part order, and match_component pairs them with the captures by index,
    // so the order must stay.
    for (const Part& part : *parts) {
        if (part.type == PartType::Regexp)
            component.has_regexp_groups = true;
        else if (part.type != PartType::FixedText)
            component.group_names.push_back(part.name);
    }
    // Refusing here keeps Regexp parts away from compile_program.
    if (component.has_regexp_groups)
        return std::unexpected(PatternError::RegexpGroupsUnsupported);
    component.program = compile_program(*parts, options);
    // 3. The normalised pattern string.
    component.pattern_string = generate_pattern_string(*parts, options);
    return component;
}

bool protocol_component_matches_special_scheme(const Component& protocol) {
    static constexpr std::array<std::string_view, 6> special_schemes{"ftp",   "file", "http",
                                                                     "https", "ws",   "wss"};
    // Runs the compiled program instead of comparing text, so "http{s}?" and "*" count as special
    // while "data" doesn't.
    for (std::string_view scheme : special_schemes)
        if (run_program(protocol.program, scheme))
            return true;
    return false;
}

} // namespace qovra::urlpattern
