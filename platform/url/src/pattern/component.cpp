#include "url/pattern/component.h"

#include "scheme.h"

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
    for (const Part& part : *parts) {
        if (part.type == PartType::Regexp)
            return std::unexpected(PatternError::RegexpGroupsUnsupported);
        if (part.type != PartType::FixedText)
            component.group_names.push_back(part.name);
    }
    component.program = compile_program(*parts, options);
    // 3. The normalised pattern string.
    component.pattern_string = generate_pattern_string(*parts, options);
    return component;
}

bool protocol_component_matches_special_scheme(const Component& protocol) {
    for (const url::SpecialScheme& scheme : url::special_schemes())
        if (run_program(protocol.program, scheme.name))
            return true;
    return false;
}

} // namespace qovra::urlpattern
