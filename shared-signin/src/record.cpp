/*
 * Checks, parses and prints the shared sign-in record. For parsing, sax_parse() feeds its events
 * to a RecordReader, which sorts each top-level value into Fields and stops at the first fault.
 * from_json() then asks complete() whether all four fields arrived, and applies the same user id
 * and token checks that create() uses, plus the version check. Input is accepted as an object,
 * where unknown keys are skipped, or as an array of exactly four elements; to_json() writes the
 * object form.
 */
#include "qovra/signin/record.h"

#include "qovra/signin/directory.h"
#include "qovra/signin/text.h"

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>

namespace qovra::signin {

namespace {

bool is_ascii_alnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The bounds are inclusive and count bytes, which equal characters here because only ASCII
// letters, digits, _ and - pass.
bool is_user_id(std::string_view text) {
    if (text.size() < SharedRecord::user_id_min || text.size() > SharedRecord::user_id_max)
        return false;
    return std::ranges::all_of(text, [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return is_ascii_alnum(c) || c == '_' || c == '-';
    });
}

bool is_refresh_token(std::string_view text) {
    return text.size() >= SharedRecord::refresh_token_min &&
           text.size() <= SharedRecord::refresh_token_max && is_token68(text);
}

// Which of the four fields a value fills.
enum Field { FieldV, FieldUserId, FieldRefreshToken, FieldUpdatedAt, FieldCount, FieldNone };

struct Fields {
    // Indexed by Field. The enumerators 0 to 3 are also the element order of the array form, and
    // FieldCount (4) is the size.
    std::array<bool, FieldCount> seen{};
    std::int64_t v = 0;
    std::string user_id;
    std::string refresh_token;
    std::int64_t updated_at = 0;
};

// Reads the top-level object or four-element array straight from the parser's events, so that
// repeated keys are seen and integers are told apart from fractions and exponents.
class RecordReader : public nlohmann::json_sax<nlohmann::json> {
public:
    Fields fields;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }

    bool number_integer(number_integer_t value) override {
        // Depth 0 is a bare value and fails, depth 1 is a candidate for a field, and anything
        // deeper lies inside a skipped value and is ignored. The string and unsigned handlers
        // follow the same rule.
        if (depth_ != 1)
            return depth_ > 1 || fail();
        return take_integer(value);
    }
    // The parser reports integers without a minus sign here and negative ones through
    // number_integer().
    bool number_unsigned(number_unsigned_t value) override {
        if (depth_ != 1)
            return depth_ > 1 || fail();
        // Refused before the cast, which would otherwise turn 9223372036854775808 into a negative
        // number.
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return fail();
        return take_integer(static_cast<std::int64_t>(value));
    }
    bool string(string_t& value) override {
        if (depth_ != 1)
            return depth_ > 1 || fail();
        const Field field = next_field();
        // Only the two text fields may take a string; "v":"1" ends in fail(). An unknown key's
        // string falls through to mark(), which ignores it.
        if (field == FieldUserId)
            fields.user_id = std::move(value);
        else if (field == FieldRefreshToken)
            fields.refresh_token = std::move(value);
        else if (field != FieldNone)
            return fail();
        return mark(field);
    }

    bool start_object(std::size_t) override {
        if (depth_ == 0) {
            top_is_array_ = false;
        } else if (depth_ == 1 && next_field() != FieldNone) {
            // No field holds an object or array, so a container is allowed only under an unknown
            // key. In the array form next_field() never returns FieldNone, so nesting there fails.
            return fail();
        }
        ++depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) {
            top_is_array_ = true;
        } else if (depth_ == 1 && next_field() != FieldNone) {
            return fail();
        }
        ++depth_;
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        // Keys inside a skipped value do not count: in {"x":{"v":9}} the inner v neither fills the
        // field nor repeats it.
        if (depth_ != 1)
            return true;
        if (name == "v")
            pending_ = FieldV;
        else if (name == "user_id")
            pending_ = FieldUserId;
        else if (name == "refresh_token")
            pending_ = FieldRefreshToken;
        else if (name == "updated_at")
            pending_ = FieldUpdatedAt;
        else
            pending_ = FieldNone;
        // A repeated key is a fault even when its value would be skipped.
        return pending_ == FieldNone || !fields.seen[pending_] || fail();
    }

    // Returning false makes sax_parse() return false, so malformed text ends as an invalid record
    // and not as an exception from here.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return fail();
    }

    // To be asked after parsing. An object must have filled all four fields; an array must also
    // have stopped at its fourth element.
    bool complete() const {
        return !failed_ && std::ranges::all_of(fields.seen, [](bool seen) { return seen; }) &&
               (!top_is_array_ || array_index_ == FieldCount);
    }

private:
    // Handles null, booleans, fractions and binary values, none of which fits a field, so at depth
    // 1 they pass only under an unknown key. That is how "updated_at":1.0 or 1e3 is refused.
    bool scalar() {
        if (depth_ == 0)
            return fail(); // a bare scalar is no record
        if (depth_ > 1)
            return true;
        return next_field() == FieldNone || fail();
    }

    bool take_integer(std::int64_t value) {
        const Field field = next_field();
        if (field == FieldV) {
            // Limits v to the range of one byte; whether it is the supported version is decided in
            // from_json().
            if (value < 0 || value > 255)
                return fail();
            fields.v = value;
        } else if (field == FieldUpdatedAt) {
            fields.updated_at = value;
        } else if (field != FieldNone) {
            return fail();
        }
        return mark(field);
    }

    // The field that the next value at depth 1 fills; consumes an array position.
    Field next_field() {
        // In the array form the position names the field: index 0 gives FieldV and index 3 gives
        // FieldUpdatedAt. In the object form the last key does, and it is cleared so that it
        // serves one value only.
        if (top_is_array_) {
            if (array_index_ >= FieldCount) {
                ++array_index_; // a fifth element
                return FieldV;  // any field: mark() sees it as seen and fails
            }
            return static_cast<Field>(array_index_++);
        }
        const Field field = pending_;
        pending_ = FieldNone;
        return field;
    }

    // Called after the value is stored, so a refused duplicate may already have overwritten the
    // field. That does no harm, because the failure discards the whole record.
    bool mark(Field field) {
        if (field == FieldNone)
            return true;
        if (fields.seen[field] || array_index_ > FieldCount)
            return fail();
        fields.seen[field] = true;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    // The false return stops the parser, and failed_ keeps complete() from accepting what was read
    // up to then.
    bool fail() {
        failed_ = true;
        return false;
    }

    int depth_ = 0;
    bool top_is_array_ = false;
    std::size_t array_index_ = 0;
    Field pending_ = FieldNone;
    bool failed_ = false;
};

} // namespace

// Tests the alphabet alone: empty text passes and = may stand anywhere. The length limits are
// applied in is_refresh_token().
bool is_token68(std::string_view text) {
    return std::ranges::all_of(text, [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == '/' || c == '=' ||
               c == '_' || c == '~';
    });
}

std::optional<SharedRecord> SharedRecord::create(std::string_view user_id,
                                                 std::string_view refresh_token) {
    if (!is_user_id(user_id) || !is_refresh_token(refresh_token))
        return std::nullopt;
    return SharedRecord(std::string(user_id), std::string(refresh_token), now_millis());
}

std::optional<SharedRecord> SharedRecord::from_json(std::string_view text) {
    // The parser would skip a byte order mark, which is no JSON whitespace, and would take a
    // NUL byte for the end of the input; neither may stand anywhere in a JSON text.
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    RecordReader reader;
    bool parsed = false;
    // A library exception counts as an invalid record, so callers meet bad text only as nullopt.
    try {
        // The last two arguments demand that nothing but white space follows the value, and make
        // comments a syntax error.
        parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                           nlohmann::json::input_format_t::json, true, false);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!parsed || !reader.complete())
        return std::nullopt;
    Fields& fields = reader.fields;
    // The reader checked types and presence only; contents are checked here. updated_at is taken
    // as it stands, negative values included.
    if (fields.v != format_version || !is_user_id(fields.user_id) ||
        !is_refresh_token(fields.refresh_token))
        return std::nullopt;
    return SharedRecord(std::move(fields.user_id), std::move(fields.refresh_token),
                        fields.updated_at);
}

std::string SharedRecord::to_json() const {
    std::string out = "{\"v\":";
    out += std::to_string(v_);
    out += ",\"user_id\":";
    out += json_quote(user_id_);
    out += ",\"refresh_token\":";
    out += json_quote(refresh_token_);
    out += ",\"updated_at\":";
    out += std::to_string(updated_at_);
    out += '}';
    return out;
}

} // namespace qovra::signin
