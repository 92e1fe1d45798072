#include "framework/core/call_body.h"

#include "framework/core/call_limits.h"

#include <array>
#include <optional>

namespace qovra::framework {
namespace {

bool is_json_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A string of printable ASCII without escapes, from just after its opening quote: the text up
// to the closing quote, or nothing when anything else occurs (an escape, a control or non-ASCII
// byte, the end), which the full reader then judges.
constexpr std::array<bool, 256> plain_bytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c <= 0x7e; ++c)
        plain[c] = c != '"' && c != '\\';
    return plain;
}();

std::optional<std::string_view> plain_string(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && plain_bytes[static_cast<unsigned char>(text[at])])
        ++at;
    if (at < text.size() && text[at] == '"')
        return text.substr(start, at++ - start);
    return std::nullopt;
}

} // namespace

std::optional<nlohmann::json> read_flat_string_object(std::string_view text) {
    std::size_t at = 0;
    const auto skip_blanks = [&] {
        while (at < text.size() && is_json_blank(text[at]))
            ++at;
    };
    const auto take = [&](char expected) {
        skip_blanks();
        if (at >= text.size() || text[at] != expected)
            return false;
        ++at;
        return true;
    };
    if (!take('{'))
        return std::nullopt;
    nlohmann::json object = nlohmann::json::object();
    skip_blanks();
    if (at < text.size() && text[at] == '}') {
        ++at;
    } else {
        for (;;) {
            if (!take('"'))
                return std::nullopt;
            const auto key = plain_string(text, at);
            if (!key || !take(':') || !take('"'))
                return std::nullopt;
            const auto value = plain_string(text, at);
            if (!value)
                return std::nullopt;
            // A repeated key keeps its last value, as the full reader does.
            object[std::string(*key)] = std::string(*value);
            skip_blanks();
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (!take('}'))
                return std::nullopt;
            break;
        }
    }
    skip_blanks();
    if (at != text.size())
        return std::nullopt;
    return object;
}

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
    // An updater chunk is one long base64 string: read without lexing it a character at a time.
    // A flat object is one level deep, within any bound.
    if (auto flat = read_flat_string_object(json))
        return std::move(*flat);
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
