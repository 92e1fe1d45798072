// Reading a call's arguments by key, with rejection texts that name the command and the key.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace qovra::framework {

// A call's body: a JSON object of arguments, or raw bytes.
using CallBody = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// The argument reader of one call. Errors are the page's rejection texts, e.g.
// "invalid args `text` for command `tts_speak`: command tts_speak missing required key text".
class CallArgs {
public:
    CallArgs(std::string command, CallBody body);

    const std::string& command() const { return command_; }
    const CallBody& body() const { return body_; }
    bool is_bytes() const { return std::holds_alternative<std::vector<std::uint8_t>>(body_); }
    // The raw bytes of a bytes body, or null for a JSON body.
    const std::vector<std::uint8_t>* bytes() const;

    std::expected<std::string, std::string> string(std::string_view key) const;
    // Absent or null reads as not given.
    std::expected<std::optional<std::string>, std::string>
    optional_string(std::string_view key) const;
    // Any JSON number, as a double.
    std::expected<double, std::string> number(std::string_view key) const;
    std::expected<std::optional<double>, std::string> optional_number(std::string_view key) const;
    // A JSON integer that fits `Int` exactly; fractions and out-of-range values are refused.
    template <std::integral Int>
    std::expected<Int, std::string> integer(std::string_view key) const;
    template <std::integral Int>
    std::expected<std::optional<Int>, std::string> optional_integer(std::string_view key) const;
    std::expected<std::optional<std::uint64_t>, std::string>
    optional_u64(std::string_view key) const {
        return optional_integer<std::uint64_t>(key);
    }
    // The JSON value under `key`, read in place: a reference into the body, no copy. Absent
    // reads as the missing-key rejection.
    std::expected<const nlohmann::json*, std::string> value(std::string_view key) const;
    // Any type with a nlohmann-json `from_json`; the reason is the JSON reader's message.
    template <class T>
    std::expected<T, std::string> get(std::string_view key) const;

    // "invalid args `{key}` for command `{command}`: {reason}".
    std::string invalid_args(std::string_view key, std::string_view reason) const;

private:
    // The value under `key` (null pointer when absent, or when the body is no object), or the
    // rejection for a bytes body.
    std::expected<const nlohmann::json*, std::string> lookup(std::string_view key) const;
    std::expected<std::optional<std::int64_t>, std::string>
    signed_value(std::string_view key, std::int64_t min, std::int64_t max,
                 std::string_view expected) const;
    std::expected<std::optional<std::uint64_t>, std::string>
    unsigned_value(std::string_view key, std::uint64_t max, std::string_view expected) const;
    std::string missing(std::string_view key) const;

    std::string command_;
    CallBody body_;
};

// The JSON reader's wording for a value of the wrong type: "invalid type: string \"fast\",
// expected f64".
std::string invalid_type_reason(const nlohmann::json& value, std::string_view expected);

// The reader's name for an integer type: u8 … u64, i8 … i64.
template <std::integral Int>
constexpr std::string_view integer_type_name() {
    constexpr bool s = std::is_signed_v<Int>;
    switch (sizeof(Int)) {
    case 1:
        return s ? "i8" : "u8";
    case 2:
        return s ? "i16" : "u16";
    case 4:
        return s ? "i32" : "u32";
    default:
        return s ? "i64" : "u64";
    }
}

template <std::integral Int>
std::expected<std::optional<Int>, std::string>
CallArgs::optional_integer(std::string_view key) const {
    if constexpr (std::is_signed_v<Int>) {
        auto value = signed_value(key, std::numeric_limits<Int>::min(),
                                  std::numeric_limits<Int>::max(), integer_type_name<Int>());
        if (!value)
            return std::unexpected(std::move(value.error()));
        if (!*value)
            return std::optional<Int>{};
        return std::optional<Int>{static_cast<Int>(**value)};
    } else {
        auto value = unsigned_value(key, std::numeric_limits<Int>::max(), integer_type_name<Int>());
        if (!value)
            return std::unexpected(std::move(value.error()));
        if (!*value)
            return std::optional<Int>{};
        return std::optional<Int>{static_cast<Int>(**value)};
    }
}

template <std::integral Int>
std::expected<Int, std::string> CallArgs::integer(std::string_view key) const {
    auto value = optional_integer<Int>(key);
    if (!value)
        return std::unexpected(std::move(value.error()));
    if (!*value) {
        auto found = lookup(key);
        if (found && *found)
            return std::unexpected(
                invalid_args(key, invalid_type_reason(**found, integer_type_name<Int>())));
        return std::unexpected(missing(key));
    }
    return **value;
}

template <class T>
std::expected<T, std::string> CallArgs::get(std::string_view key) const {
    auto found = lookup(key);
    if (!found)
        return std::unexpected(std::move(found.error()));
    if (!*found)
        return std::unexpected(missing(key));
    try {
        return (*found)->template get<T>();
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(invalid_args(key, error.what()));
    }
}

} // namespace qovra::framework
