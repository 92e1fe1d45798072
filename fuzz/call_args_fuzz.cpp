// The framework's argument readers on arbitrary call bodies. Layout: line 1 the command name,
// line 2 the keys to read (separated by spaces), the rest the body: JSON when it parses as
// JSON, raw bytes otherwise.
//
// Invariants: each reader succeeds exactly when the value under the key has its type (and, for
// integers, fits the type) and then gives that value; every rejection names the key and the
// command; the JSON reader's own failures come back as rejections, never as exceptions.
#include "framework/core/call_args.h"
#include "fuzz_check.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using qovra::framework::CallArgs;
using qovra::fuzz::check;

std::string prefix(std::string_view key, std::string_view command) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

template <class Value>
void check_rejection(const std::expected<Value, std::string>& result, const CallArgs& args,
                     std::string_view key) {
    if (!result) {
        check(result.error().starts_with(prefix(key, args.command())),
              "a rejection that does not name key and command", result.error());
    }
}

// The value under `key` for a JSON object body; null for absent keys and non-object bodies.
const json* value_of(const CallArgs& args, std::string_view key) {
    const auto* body = std::get_if<json>(&args.body());
    if (!body || !body->is_object()) {
        return nullptr;
    }
    const auto found = body->find(key);
    return found == body->end() ? nullptr : &*found;
}

template <class Int>
void check_integer(const CallArgs& args, std::string_view key) {
    const auto required = args.integer<Int>(key);
    const auto optional = args.optional_integer<Int>(key);
    check_rejection(required, args, key);
    check_rejection(optional, args, key);
    const json* value = value_of(args, key);
    if (args.is_bytes()) {
        check(!required && !optional, "an integer read from a bytes body");
        return;
    }
    bool fits = false;
    std::int64_t as_signed = 0;
    if (value && value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        fits = v <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
        as_signed = static_cast<std::int64_t>(v);
    } else if (value && value->is_number_integer()) {
        const auto v = value->get<std::int64_t>();
        fits = std::in_range<Int>(v);
        as_signed = v;
    }
    check(required.has_value() == fits, "integer accepts a different set of values");
    if (required) {
        check(static_cast<std::int64_t>(*required) == as_signed, "integer changed the value");
    }
    const bool absent = !value || value->is_null();
    check(optional.has_value() == (fits || absent), "optional integer accepts other values");
    if (optional) {
        check(optional->has_value() == fits, "optional integer invented or lost a value");
    }
}

void read_key(const CallArgs& args, std::string_view key) {
    const json* value = value_of(args, key);
    const bool bytes = args.is_bytes();

    const auto text = args.string(key);
    check_rejection(text, args, key);
    check(text.has_value() == (value && value->is_string()), "string accepts other values");
    if (text) {
        check(*text == value->get<std::string>(), "string changed the value");
    }
    const auto optional_text = args.optional_string(key);
    check_rejection(optional_text, args, key);
    check(optional_text.has_value() ==
              (!bytes && (!value || value->is_null() || value->is_string())),
          "optional string accepts other values");

    const auto number = args.number(key);
    check_rejection(number, args, key);
    check(number.has_value() == (value && value->is_number()), "number accepts other values");
    const auto optional_number = args.optional_number(key);
    check_rejection(optional_number, args, key);
    check(optional_number.has_value() ==
              (!bytes && (!value || value->is_null() || value->is_number())),
          "optional number accepts other values");

    check_integer<std::int8_t>(args, key);
    check_integer<std::uint8_t>(args, key);
    check_integer<std::int32_t>(args, key);
    check_integer<std::uint32_t>(args, key);
    check_integer<std::int64_t>(args, key);
    check_integer<std::uint64_t>(args, key);

    check_rejection(args.get<bool>(key), args, key);
    check_rejection(args.get<std::vector<std::string>>(key), args, key);
    check_rejection(args.get<std::map<std::string, double>>(key), args, key);
    check_rejection(args.get<std::vector<std::uint8_t>>(key), args, key);
    const auto whole = args.get<json>(key);
    check(whole.has_value() == (value != nullptr), "get<json> accepts other values");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = qovra::fuzz::as_text(data, size);
    const auto command_end = text.find('\n');
    const std::string command(text.substr(0, command_end));
    text =
        command_end == std::string_view::npos ? std::string_view{} : text.substr(command_end + 1);
    const auto keys_end = text.find('\n');
    const auto keys = text.substr(0, keys_end);
    const auto body_text =
        keys_end == std::string_view::npos ? std::string_view{} : text.substr(keys_end + 1);

    json parsed = json::parse(body_text, nullptr, false);
    qovra::framework::CallBody body;
    if (parsed.is_discarded()) {
        body = std::vector<std::uint8_t>(body_text.begin(), body_text.end());
    } else {
        body = std::move(parsed);
    }
    const CallArgs args(command, std::move(body));
    if (const auto* raw = args.bytes()) {
        check(std::string_view(reinterpret_cast<const char*>(raw->data()), raw->size()) ==
                  body_text,
              "the bytes body changed");
    }

    std::vector<std::string> names;
    for (std::size_t at = 0; at <= keys.size();) {
        const auto end = std::min(keys.find(' ', at), keys.size());
        names.emplace_back(keys.substr(at, end - at));
        at = end + 1;
    }
    // The body's own keys are read too, so that the values the fuzzer writes get looked at; a
    // few are enough, and more would only slow each run down.
    if (const auto* object = std::get_if<json>(&args.body()); object && object->is_object()) {
        for (const auto& item : object->items()) {
            if (names.size() >= 12) {
                break;
            }
            names.push_back(item.key());
        }
    }
    for (const auto& name : names) {
        read_key(args, name);
    }
    return 0;
}
