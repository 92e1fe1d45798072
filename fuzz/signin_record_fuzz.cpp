// The shared record's reader on arbitrary stored texts. A text it accepts must be one JSON value
// whose four fields it reports faithfully and within the limits, and the record must read back
// from its own written text. The first line, split at its first tab, is also offered to
// SharedRecord::create, whose records must round-trip the same way.
#include "fuzz_check.h"
#include "qovra/signin/record.h"

#include <nlohmann/json.hpp>
#include <string>

namespace {

using qovra::fuzz::check;
using qovra::signin::SharedRecord;

// Sets out the user id limits apart from the record's own code, so that the two can be compared: 1
// to 64 bytes, only ASCII letters, digits, "_" and "-". JSON needs no escape for these, which
// check_round_trip relies on when it joins strings.
bool valid_user_id(std::string_view text) {
    if (text.empty() || text.size() > 64) {
        return false;
    }
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Lengths 16 and 4096 are both still valid. The set has no quote, backslash or control character,
// and JSON lets "/" stand bare, so a token can also be pasted into JSON text as it is.
bool valid_refresh_token(std::string_view text) {
    if (text.size() < 16 || text.size() > 4096) {
        return false;
    }
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') ||
                        std::string_view("+-./=_~").find(c) != std::string_view::npos;
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Call this only after the fields have been checked against the limits, as both callers do: the
// expected text is joined without escaping.
void check_round_trip(const SharedRecord& record) {
    const std::string text = record.to_json();
    const auto again = SharedRecord::from_json(text);
    check(again.has_value() && *again == record, "a written record does not read back", text);
    // Comparing whole texts also pins the key order, the absence of spaces and the unescaped "/",
    // which reading the record back would not notice.
    const std::string expected = "{\"v\":1,\"user_id\":\"" + record.user_id() +
                                 "\",\"refresh_token\":\"" + record.refresh_token() +
                                 "\",\"updated_at\":" + std::to_string(record.updated_at()) + "}";
    check(text == expected, "the written text is not the exact form", text);
}

void check_read(std::string_view text, const SharedRecord& record) {
    check(record.v() == 1, "a record of another version");
    check(valid_user_id(record.user_id()), "a user id outside the limits", record.user_id());
    check(valid_refresh_token(record.refresh_token()), "a refresh token outside the limits",
          record.refresh_token());

    // The reader must agree with a plain JSON parse of the same text.
    const auto value = nlohmann::json::parse(text, nullptr, false);
    // With exceptions turned off, a syntax error or trailing text yields a discarded value instead
    // of a throw.
    check(!value.is_discarded(), "accepted a text that is not one JSON value", text);
    nlohmann::json v, user_id, refresh_token, updated_at;
    if (value.is_object()) {
        // Further keys are allowed, hence "at least". The parser keeps one entry per key, so a
        // repeated key counts once.
        check(value.size() >= 4, "an object without all four keys", text);
        // An absent key becomes null, which then fails the type checks below.
        v = value.value("v", nlohmann::json());
        user_id = value.value("user_id", nlohmann::json());
        refresh_token = value.value("refresh_token", nlohmann::json());
        updated_at = value.value("updated_at", nlohmann::json());
    } else {
        // In the array form position decides: [1,"ab","0123456789abcdef",5] is v, user id, token
        // and time.
        check(value.is_array() && value.size() == 4, "neither an object nor four values", text);
        v = value[0];
        user_id = value[1];
        refresh_token = value[2];
        updated_at = value[3];
    }
    // A text with 1.0 fails here, because the parser stores it as a float.
    check(v.is_number_integer() && v.get<std::int64_t>() == 1, "v is not the integer 1", text);
    check(user_id.is_string() && user_id.get<std::string>() == record.user_id(),
          "user id differs from the text", text);
    check(refresh_token.is_string() && refresh_token.get<std::string>() == record.refresh_token(),
          "refresh token differs from the text", text);
    check(updated_at.is_number_integer() && !updated_at.is_number_float(),
          "updated_at is not an integer", text);
    // The parser stores integers without a minus sign as unsigned, so large values must be
    // compared as unsigned too.
    if (updated_at.is_number_unsigned()) {
        // The sign test is needed beside the cast: a record holding -1 would cast to
        // 18446744073709551615 and equal a text with that number.
        check(updated_at.get<std::uint64_t>() == static_cast<std::uint64_t>(record.updated_at()) &&
                  record.updated_at() >= 0,
              "updated_at differs from the text", text);
    } else {
        check(updated_at.get<std::int64_t>() == record.updated_at(),
              "updated_at differs from the text", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = qovra::fuzz::as_text(data, size);

    // A refused text is no failure; only accepted ones are examined.
    if (const auto record = SharedRecord::from_json(text)) {
        check_read(text, *record);
        check_round_trip(*record);
    }

    const auto first_line = text.substr(0, text.find('\n'));
    const auto tab = first_line.find('\t');
    // Later tabs stay in the token, where valid_refresh_token refuses them.
    if (tab != std::string_view::npos) {
        const auto user_id = first_line.substr(0, tab);
        const auto refresh_token = first_line.substr(tab + 1);
        const auto made = SharedRecord::create(user_id, refresh_token);
        // Equality tests both directions: create must neither refuse valid fields nor accept
        // invalid ones.
        check(made.has_value() == (valid_user_id(user_id) && valid_refresh_token(refresh_token)),
              "create applies other limits", first_line);
        if (made) {
            check(made->user_id() == user_id && made->refresh_token() == refresh_token,
                  "create changed a field", first_line);
            check_round_trip(*made);
        }
    }
    return 0;
}
