#include "framework/core/call_args.h"

#include <cmath>

namespace qovra::framework {

namespace {

using json = nlohmann::json;

// How the JSON reader names an unexpected value.
std::string describe_value(const json& value) {
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case json::value_t::string:
        return "string " + value.dump();
    case json::value_t::array:
        return "sequence";
    case json::value_t::object:
        return "map";
    case json::value_t::binary:
        return "byte array";
    case json::value_t::discarded:
        break;
    }
    return "value";
}

std::string invalid_value_reason(const json& value, std::string_view expected) {
    return "invalid value: " + describe_value(value) + ", expected " + std::string(expected);
}

} // namespace

std::string invalid_type_reason(const json& value, std::string_view expected) {
    return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

CallArgs::CallArgs(std::string command, CallBody body)
    : command_(std::move(command)), body_(std::move(body)) {}

const std::vector<std::uint8_t>* CallArgs::bytes() const {
    return std::get_if<std::vector<std::uint8_t>>(&body_);
}

std::string CallArgs::invalid_args(std::string_view key, std::string_view reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + command_ +
           "`: " + std::string(reason);
}

std::expected<const json*, std::string> CallArgs::value(std::string_view key) const {
    auto found = lookup(key);
    if (!found)
        return std::unexpected(std::move(found.error()));
    if (!*found)
        return std::unexpected(missing(key));
    return *found;
}

std::string CallArgs::missing(std::string_view key) const {
    return invalid_args(key, "command " + command_ + " missing required key " + std::string(key));
}

std::expected<const json*, std::string> CallArgs::lookup(std::string_view key) const {
    const json* object = std::get_if<json>(&body_);
    if (!object)
        return std::unexpected(
            invalid_args(key, "command " + command_ + " expected a value for key " +
                                  std::string(key) + " but the call carried raw bytes"));
    if (!object->is_object())
        return nullptr;
    auto found = object->find(key);
    if (found == object->end())
        return nullptr;
    return &*found;
}

std::expected<std::string, std::string> CallArgs::string(std::string_view key) const {
    auto found = lookup(key);
    if (!found)
        return std::unexpected(std::move(found.error()));
    if (!*found)
        return std::unexpected(missing(key));
    if (!(*found)->is_string())
        return std::unexpected(invalid_args(key, invalid_type_reason(**found, "a string")));
    return (*found)->get<std::string>();
}

std::expected<std::optional<std::string>, std::string>
CallArgs::optional_string(std::string_view key) const {
    auto found = lookup(key);
    if (!found)
        return std::unexpected(std::move(found.error()));
    if (!*found || (*found)->is_null())
        return std::optional<std::string>{};
    if (!(*found)->is_string())
        return std::unexpected(invalid_args(key, invalid_type_reason(**found, "a string")));
    return std::optional<std::string>{(*found)->get<std::string>()};
}

std::expected<std::optional<double>, std::string>
CallArgs::optional_number(std::string_view key) const {
    auto found = lookup(key);
    if (!found)
        return std::unexpected(std::move(found.error()));
    if (!*found || (*found)->is_null())
        return std::optional<double>{};
    if (!(*found)->is_number())
        return std::unexpected(invalid_args(key, invalid_type_reason(**found, "f64")));
    return std::optional<double>{(*found)->get<double>()};
}

std::expected<double, std::string> CallArgs::number(std::string_view key) const {
    auto found = lookup(key);
    if (!found)
        return std::unexpected(std::move(found.error()));
    if (!*found)
        return std::unexpected(missing(key));
    if (!(*found)->is_number())
        return std::unexpected(invalid_args(key, invalid_type_reason(**found, "f64")));
    return (*found)->get<double>();
}

std::expected<std::optional<std::int64_t>, std::string>
CallArgs::signed_value(std::string_view key, std::int64_t min, std::int64_t max,
                       std::string_view expected) const {
    auto found = lookup(key);
    if (!found)
        return std::unexpected(std::move(found.error()));
    if (!*found || (*found)->is_null())
        return std::optional<std::int64_t>{};
    const json& value = **found;
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(max))
            return std::unexpected(invalid_args(key, invalid_value_reason(value, expected)));
        return std::optional<std::int64_t>{static_cast<std::int64_t>(v)};
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v < min || v > max)
            return std::unexpected(invalid_args(key, invalid_value_reason(value, expected)));
        return std::optional<std::int64_t>{v};
    }
    return std::unexpected(invalid_args(key, invalid_type_reason(value, expected)));
}

std::expected<std::optional<std::uint64_t>, std::string>
CallArgs::unsigned_value(std::string_view key, std::uint64_t max, std::string_view expected) const {
    auto found = lookup(key);
    if (!found)
        return std::unexpected(std::move(found.error()));
    if (!*found || (*found)->is_null())
        return std::optional<std::uint64_t>{};
    const json& value = **found;
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v > max)
            return std::unexpected(invalid_args(key, invalid_value_reason(value, expected)));
        return std::optional<std::uint64_t>{v};
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v < 0 || static_cast<std::uint64_t>(v) > max)
            return std::unexpected(invalid_args(key, invalid_value_reason(value, expected)));
        return std::optional<std::uint64_t>{static_cast<std::uint64_t>(v)};
    }
    return std::unexpected(invalid_args(key, invalid_type_reason(value, expected)));
}

} // namespace qovra::framework
