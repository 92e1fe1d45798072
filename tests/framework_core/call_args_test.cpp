/*
 * Checks how the arguments of a named command are read, by key and by type, from either a JSON
 * body or a raw byte body. Small builders make a call from a command name and a body, the tests
 * put it through the typed readers, and then they compare the value or the full error text. The
 * rejection table holds each refusal as a function that returns the error as a string, so readers
 * with different result types share one test. The remaining tests cover integer limits, byte
 * bodies, bodies that are not objects, and exact key matching.
 */
#include "framework/core/call_args.h"

#include <gtest/gtest.h>

namespace qovra::framework {
namespace {

using json = nlohmann::json;

// The default command name is part of the expected error texts below, so changing it breaks those
// comparisons. The body must be valid JSON, because json::parse throws on malformed text and the
// test would end before a reader runs.
CallArgs args(std::string_view body_json, std::string command = "tts_speak") {
    return CallArgs(std::move(command), json::parse(body_json));
}

// Builds the other form of call, whose body is a byte vector with no keys to look up. The bytes 1,
// 2, 3 are compared again at the end of the test that uses it.
CallArgs bytes_call(std::string command = "tts_speak") {
    return CallArgs(std::move(command), std::vector<std::uint8_t>{1, 2, 3});
}

TEST(CallArgs, ReadsValuesOfTheRightType) {
    // The total is 2^64 - 1, the largest value an unsigned 64-bit integer holds. It does not fit a
    // signed one, so it shows that the reader keeps the full unsigned range.
    auto call =
        args(R"({"text":"سلام","lang":"fa","rate":1.5,"n":3,"total":18446744073709551615})");
    EXPECT_EQ(call.string("text").value(), "سلام");
    EXPECT_EQ(call.optional_string("lang").value(), "fa");
    EXPECT_DOUBLE_EQ(call.number("rate").value(), 1.5);
    EXPECT_DOUBLE_EQ(call.number("n").value(), 3.0) << "an integer is a number too";
    EXPECT_EQ(call.optional_number("rate").value(), 1.5);
    EXPECT_EQ(call.integer<int>("n").value(), 3);
    EXPECT_EQ(call.optional_u64("total").value(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(call.is_bytes());
    // For a JSON body the byte accessor gives a null pointer, so callers have to check before they
    // dereference it.
    EXPECT_EQ(call.bytes(), nullptr);
}

TEST(CallArgs, AbsentOrNullOptionalsReadAsNotGiven) {
    auto call = args(R"({"lang":null,"rate":null,"total":null})");
    // There are two layers here: the read itself succeeds, and the optional inside it is empty. A
    // null under a present key and a key that is not there give the same answer.
    for (const char* key : {"lang", "missing"})
        EXPECT_EQ(call.optional_string(key).value(), std::nullopt) << key;
    for (const char* key : {"rate", "missing"})
        EXPECT_EQ(call.optional_number(key).value(), std::nullopt) << key;
    for (const char* key : {"total", "missing"})
        EXPECT_EQ(call.optional_u64(key).value(), std::nullopt) << key;
}

TEST(CallArgs, RequiredReadersRejectNullAsAWrongType) {
    auto call = args(R"({"text":null})");
    // Null is refused here for its type, with a different text from the one for an absent key.
    // Optional readers, by contrast, take null as not given.
    EXPECT_EQ(call.string("text").error(),
              "invalid args `text` for command `tts_speak`: invalid type: null, expected a string");
}

// One row of the refusal table. The reader call is held in a std::function that returns a string,
// which lets rows use readers with unlike result types such as string, f64 and the integer widths.
struct Rejection {
    const char* name;
    const char* body;
    std::function<std::string(const CallArgs&)> read;
    const char* text;
};

class CallArgsRejection : public ::testing::TestWithParam<Rejection> {};

TEST_P(CallArgsRejection, NamesCommandKeyAndReason) {
    const auto& c = GetParam();
    // The temporary call lives until the end of this full expression, so the reader can take it by
    // reference. The error comes back as an owned string and does not depend on it.
    EXPECT_EQ(c.read(args(c.body)), c.text);
}

// Turns the result of a reader into text for comparison. A read that succeeds gives a marker that
// matches no expected text, so the row fails with a readable message and error() is not called on
// a success.
template <class R>
std::string error_of(const R& result) {
    return result ? std::string("<no error>") : result.error();
}

// The expected texts fall into three groups: a missing key, an invalid type, and an invalid value.
// A number of integer kind outside the target range is an invalid value, so -1 for u64 and 256 for
// u8 land there, while 1.5 for u64 is an invalid type. The limits are missed by one: 256 is 255 +
// 1, -2147483649 is -2^31 - 1, and 9223372036854775808 is 2^63. Row names become test names, so
// they must be unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CallArgsRejection,
    ::testing::Values(
        Rejection{"missing_string", "{}",
                  [](const CallArgs& a) { return error_of(a.string("text")); },
                  "invalid args `text` for command `tts_speak`: command tts_speak missing "
                  "required key text"},
        Rejection{"number_for_string", R"({"text":5})",
                  [](const CallArgs& a) { return error_of(a.string("text")); },
                  "invalid args `text` for command `tts_speak`: invalid type: integer `5`, "
                  "expected a string"},
        Rejection{"string_for_number", R"({"rate":"fast"})",
                  [](const CallArgs& a) { return error_of(a.optional_number("rate")); },
                  "invalid args `rate` for command `tts_speak`: invalid type: string \"fast\", "
                  "expected f64"},
        Rejection{"bool_for_optional_string", R"({"lang":true})",
                  [](const CallArgs& a) { return error_of(a.optional_string("lang")); },
                  "invalid args `lang` for command `tts_speak`: invalid type: boolean `true`, "
                  "expected a string"},
        Rejection{"missing_number", "{}",
                  [](const CallArgs& a) { return error_of(a.number("width")); },
                  "invalid args `width` for command `tts_speak`: command tts_speak missing "
                  "required key width"},
        Rejection{"array_for_number", R"({"width":[1]})",
                  [](const CallArgs& a) { return error_of(a.number("width")); },
                  "invalid args `width` for command `tts_speak`: invalid type: sequence, "
                  "expected f64"},
        Rejection{"negative_u64", R"({"total":-1})",
                  [](const CallArgs& a) { return error_of(a.optional_u64("total")); },
                  "invalid args `total` for command `tts_speak`: invalid value: integer `-1`, "
                  "expected u64"},
        Rejection{"fraction_u64", R"({"total":1.5})",
                  [](const CallArgs& a) { return error_of(a.optional_u64("total")); },
                  "invalid args `total` for command `tts_speak`: invalid type: floating point "
                  "`1.5`, expected u64"},
        Rejection{"string_u64", R"({"total":"10"})",
                  [](const CallArgs& a) { return error_of(a.optional_u64("total")); },
                  "invalid args `total` for command `tts_speak`: invalid type: string \"10\", "
                  "expected u64"},
        Rejection{"u8_out_of_range", R"({"n":256})",
                  [](const CallArgs& a) { return error_of(a.integer<std::uint8_t>("n")); },
                  "invalid args `n` for command `tts_speak`: invalid value: integer `256`, "
                  "expected u8"},
        Rejection{"i32_below_range", R"({"n":-2147483649})",
                  [](const CallArgs& a) { return error_of(a.integer<std::int32_t>("n")); },
                  "invalid args `n` for command `tts_speak`: invalid value: integer "
                  "`-2147483649`, expected i32"},
        Rejection{"i64_above_range", R"({"n":9223372036854775808})",
                  [](const CallArgs& a) { return error_of(a.integer<std::int64_t>("n")); },
                  "invalid args `n` for command `tts_speak`: invalid value: integer "
                  "`9223372036854775808`, expected i64"},
        Rejection{"null_for_integer", R"({"n":null})",
                  [](const CallArgs& a) { return error_of(a.integer<int>("n")); },
                  "invalid args `n` for command `tts_speak`: invalid type: null, expected i32"},
        Rejection{"missing_integer", "{}",
                  [](const CallArgs& a) { return error_of(a.integer<int>("n")); },
                  "invalid args `n` for command `tts_speak`: command tts_speak missing required "
                  "key n"},
        Rejection{"object_for_string", R"({"text":{"a":1}})",
                  [](const CallArgs& a) { return error_of(a.string("text")); },
                  "invalid args `text` for command `tts_speak`: invalid type: map, expected a "
                  "string"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CallArgs, IntegerLimitsAreInclusive) {
    // These are the last accepted values next to the refusals in the table: 255 passes for u8
    // where 256 fails, and the same holds for the i32 minimum and the i64 maximum. Zero checks
    // that the unsigned reader takes its own lower end.
    auto call = args(R"({"max8":255,"min32":-2147483648,"max64":9223372036854775807,"zero":0})");
    EXPECT_EQ(call.integer<std::uint8_t>("max8").value(), 255);
    EXPECT_EQ(call.integer<std::int32_t>("min32").value(),
              std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(call.integer<std::int64_t>("max64").value(),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(call.optional_u64("zero").value(), 0u);
}

TEST(CallArgs, IntegersBuiltInCodeReadLikeParsedOnes) {
    // A json built from a signed C++ integer has the signed type even when it is positive.
    CallArgs call("qovra_update_begin", json{{"total", 42}, {"neg", -3}});
    EXPECT_EQ(call.optional_u64("total").value(), 42u);
    // The stored type alone must not decide the outcome: 42 and -3 are both held as signed, yet 42
    // is read as u64 and -3 is refused for its sign.
    EXPECT_FALSE(call.optional_u64("neg").has_value());
    EXPECT_EQ(call.integer<std::uint16_t>("total").value(), 42);
}

TEST(CallArgs, EveryReaderRefusesABytesBody) {
    auto call = bytes_call();
    // One text serves all the readers, because the kind of body is reported before any question of
    // type. The optional readers give it too, so raw bytes are not mistaken for an argument that
    // was not given.
    const std::string text = "invalid args `text` for command `tts_speak`: command tts_speak "
                             "expected a value for key text but the call carried raw bytes";
    EXPECT_EQ(call.string("text").error(), text);
    EXPECT_EQ(call.optional_string("text").error(), text);
    EXPECT_EQ(error_of(call.number("text")), text);
    EXPECT_EQ(error_of(call.optional_number("text")), text);
    EXPECT_EQ(error_of(call.optional_u64("text")), text);
    EXPECT_EQ(error_of(call.integer<int>("text")), text);
    EXPECT_EQ(error_of(call.get<std::vector<int>>("text")), text);
    // This has to stop the test on failure, since the next line dereferences the pointer.
    ASSERT_TRUE(call.is_bytes());
    EXPECT_EQ(*call.bytes(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(CallArgs, ABodyThatIsNotAnObjectHasNoKeys) {
    // Each body is valid JSON but has no members. Required readers therefore report a missing key
    // and optional ones report nothing given, without a separate error about the shape of the
    // body.
    for (const char* body : {"null", "[1,2]", "\"text\"", "7"}) {
        auto call = args(body);
        EXPECT_EQ(call.string("text").error(),
                  "invalid args `text` for command `tts_speak`: command tts_speak missing "
                  "required key text")
            << body;
        EXPECT_EQ(call.optional_string("text").value(), std::nullopt) << body;
    }
}

TEST(CallArgs, GenericReaderUsesTheJsonReadersReason) {
    // The second element of the bad array has the wrong type, so converting the whole array fails.
    // A different command name shows that the error text takes it from the call.
    auto call = args(R"({"sizes":[1,2,3],"bad":[1,"x"]})", "qovra_open_window");
    EXPECT_EQ(call.get<std::vector<int>>("sizes").value(), (std::vector<int>{1, 2, 3}));
    auto bad = call.get<std::vector<int>>("bad");
    ASSERT_FALSE(bad.has_value());
    // The prefix and the inner reason are checked separately, which leaves the rest of the JSON
    // library's message free to vary.
    EXPECT_TRUE(bad.error().starts_with("invalid args `bad` for command `qovra_open_window`: "))
        << bad.error();
    EXPECT_NE(bad.error().find("type must be number, but is string"), std::string::npos)
        << bad.error();
    EXPECT_EQ(call.get<json>("absent").error(),
              "invalid args `absent` for command `qovra_open_window`: command qovra_open_window "
              "missing required key absent");
}

TEST(CallArgs, KeysAreMatchedExactly) {
    // Neither key equals the one asked for: the first differs in case and the second has a
    // trailing space. Lookup does no folding or trimming.
    auto call = args(R"({"Text":"a","text ":"b"})");
    EXPECT_FALSE(call.string("text").has_value());
    EXPECT_EQ(call.string("Text").value(), "a");
}

} // namespace
} // namespace qovra::framework
