#include "framework/core/call_body.h"

#include "framework/core/call_limits.h"

namespace qovra::framework {

std::size_t json_nesting_depth(std::string_view json, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (in_string) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit)
                    return deepest;
            }
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

std::string invalid_body_text(std::string_view command, std::string_view reason) {
    return "invalid args for command " + std::string(command) + ": " + std::string(reason);
}

std::expected<CallBody, std::string> read_call_body(std::string_view command, bool is_bytes,
                                                    std::string_view json,
                                                    std::span<const std::uint8_t> bytes) {
    if (is_bytes) {
        if (bytes.size() > max_call_body_bytes)
            return std::unexpected(invalid_body_text(command, too_large_reason));
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    if (json.size() > max_call_body_bytes)
        return std::unexpected(invalid_body_text(command, too_large_reason));
    // Before the reader builds anything: the value would be walked recursively later.
    if (json_nesting_depth(json, max_call_body_depth) > max_call_body_depth)
        return std::unexpected(invalid_body_text(command, too_deep_reason));
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(invalid_body_text(command, error.what()));
    }
    if (value.is_null())
        return nlohmann::json::object();
    if (!value.is_object())
        return std::unexpected(invalid_body_text(command, "expected a JSON object or bytes"));
    return value;
}

} // namespace qovra::framework
