/*
 * Checks the limits put on a call body before and while it is read: nesting depth, size in bytes,
 * and the shape of the JSON. The depth counter is tested alone first, then through the body
 * reader, which returns either JSON or bytes, or an error text naming the command. Another set
 * covers the check made on the sending side, which looks at the command name and the body size.
 * The last set compares the fast reader for flat string objects with the full JSON parser, so that
 * both give the same value wherever the fast one answers.
 */
#include "framework/core/call_body.h"
#include "framework/core/call_limits.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qovra::framework {
namespace {

using namespace std::string_literals;

// A body whose `payload` holds arrays nested so that the whole text is `depth` deep.
std::string nested_body(std::size_t depth) {
    // The outer object counts as one level, so depth - 1 arrays are added: a depth of 3 gives
    // {"payload":[[]]}. The depth must be at least 2, since 1 leaves the key without a value and 0
    // wraps the unsigned subtraction.
    return "{\"payload\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

struct DepthCase {
    std::string name;
    std::string text;
    std::size_t depth;
};

class NestingDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(NestingDepth, CountsOpenContainersOutsideStrings) {
    // The limit of 1000 is far above the depths in the table, so the early stop plays no part in
    // these results.
    EXPECT_EQ(json_nesting_depth(GetParam().text, 1000), GetParam().depth) << GetParam().text;
}

// The depth is the highest number of containers open at once. In the siblings row the array closes
// before the inner object opens, which gives 2 and not 3. An escaped quote keeps the string open,
// so the brackets after it do not count, while an escaped backslash lets the next quote close it,
// so [[]] counts and gives 3. Closers with nothing open do not push the count below zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, NestingDepth,
    ::testing::Values(DepthCase{"flat", "{}", 1}, DepthCase{"scalar", "12", 0},
                      DepthCase{"siblings", "{\"a\":[1],\"b\":{\"c\":2}}", 2},
                      DepthCase{"brackets_in_strings", "{\"a\":\"[[[{{{\"}", 1},
                      DepthCase{"escaped_quote", "{\"a\":\"\\\"[[[\",\"b\":[]}", 2},
                      DepthCase{"escaped_backslash", "{\"a\":\"\\\\\",\"b\":[[]]}", 3},
                      DepthCase{"stray_closers", "]]]{}", 1}),
    [](const auto& info) { return info.param.name; });

TEST(NestingDepth, StopsCountingOncePastTheLimit) {
    // The answer is the limit plus one, 128 + 1, and not the true 60000. A result above the limit
    // therefore means only that the text is too deep.
    EXPECT_EQ(json_nesting_depth(std::string(60000, '['), 128), 129u);
}

// The text is made only by the case that runs: the large ones are 64 MiB.
struct BodyCase {
    std::string name;
    std::function<std::string()> text;
    std::string error; // empty: accepted
};

class CallBodyBounds : public ::testing::TestWithParam<BodyCase> {};

TEST_P(CallBodyBounds, RefusesPastTheBoundsWithTheInvalidArgsText) {
    // The flag false selects the text form, and the byte argument is then empty. The byte test
    // below passes true with an empty text.
    const auto body = read_call_body("plugin:event|emit", false, GetParam().text(), {});
    if (GetParam().error.empty()) {
        ASSERT_TRUE(body) << body.error();
        // This also holds for the null row, so accepted text reaches the caller as an object even
        // when no arguments were sent.
        EXPECT_TRUE(std::get<nlohmann::json>(*body).is_object());
    } else {
        ASSERT_FALSE(body);
        EXPECT_EQ(body.error(), "invalid args for command plugin:event|emit: " + GetParam().error);
    }
}

// Makes an object of exactly the given size. The fixed parts take 8 and 2 characters, so a size of
// 20 leaves 10 for the padding. A size below 10 would wrap the unsigned subtraction.
std::string padded_body(std::size_t size) {
    const std::string head = "{\"pad\":\"";
    const std::string tail = "\"}";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// Both bounds are inclusive: a body at the bound is accepted and one level or one byte more is
// refused. The row with 1000 brackets in a string passes because they are text and open no
// containers.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallBodyBounds,
    ::testing::Values(
        BodyCase{"depth_at_the_bound", [] { return nested_body(max_call_body_depth); }, ""},
        BodyCase{"depth_one_past", [] { return nested_body(max_call_body_depth + 1); },
                 "nested too deep"},
        BodyCase{"depth_far_past", [] { return nested_body(60000); }, "nested too deep"},
        BodyCase{"deep_brackets_inside_a_string",
                 [] { return "{\"a\":\"" + std::string(1000, '[') + "\"}"; }, ""},
        BodyCase{"size_at_the_bound", [] { return padded_body(max_call_body_bytes); }, ""},
        BodyCase{"size_one_past", [] { return padded_body(max_call_body_bytes + 1); }, "too large"},
        BodyCase{"null_reads_as_no_arguments", [] { return "null"s; }, ""},
        BodyCase{"not_an_object", [] { return "[1]"s; }, "expected a JSON object or bytes"}),
    [](const auto& info) { return info.param.name; });

TEST(CallBodyBounds, BytesBodiesHaveTheSameSizeBound) {
    std::vector<std::uint8_t> at_bound(max_call_body_bytes, 7);
    auto accepted = read_call_body("qovra_update_chunk", true, "", at_bound);
    ASSERT_TRUE(accepted) << accepted.error();
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(*accepted).size(), max_call_body_bytes);
    // The same buffer grows by one byte, so the size is the only difference between the accepted
    // and the refused call.
    at_bound.push_back(7);
    auto refused = read_call_body("qovra_update_chunk", true, "", at_bound);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "invalid args for command qovra_update_chunk: too large");
}

// An empty optional as the refusal means that the command may be sent.
struct SendCase {
    std::string name;
    std::string command;
    std::size_t size;
    std::optional<std::string> refusal;
};

class RefusalBeforeSending : public ::testing::TestWithParam<SendCase> {};

TEST_P(RefusalBeforeSending, NamesWithANulAndOversizedBodiesNeverLeave) {
    EXPECT_EQ(refusal_before_sending(GetParam().command, GetParam().size), GetParam().refusal);
}

// The s suffix matters in the rows with a NUL: it keeps the literal's full length, where a plain
// literal would be cut at the NUL on its way into std::string. The refusal text repeats the name
// whole, including the NUL and what follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalBeforeSending,
    ::testing::Values(SendCase{"plain", "tts_available", 2, std::nullopt},
                      SendCase{"nul_inside", "tts_available\0junk"s, 2,
                               "Command tts_available\0junk not allowed by ACL"s},
                      SendCase{"nul_at_the_end", "tts_available\0"s, 2,
                               "Command tts_available\0 not allowed by ACL"s},
                      SendCase{"at_the_bound", "tts_speak", max_call_body_bytes, std::nullopt},
                      SendCase{"one_past", "tts_speak", max_call_body_bytes + 1,
                               "invalid args for command tts_speak: too large"}),
    [](const auto& info) { return info.param.name; });

// The fast reader of flat string objects gives exactly what the full reader gives, or leaves
// the text to it.
struct FlatCase {
    std::string name;
    std::string text;
    bool fast; // read without the full reader
};

class FlatStringObject : public ::testing::TestWithParam<FlatCase> {};

TEST_P(FlatStringObject, AgreesWithTheFullReader) {
    const auto fast = read_flat_string_object(GetParam().text);
    // The fast reader must decline exactly where the table says. Without this check it could
    // decline everything and the comparison below would still pass.
    EXPECT_EQ(fast.has_value(), GetParam().fast) << GetParam().text;
    const auto body = read_call_body("qovra_update_chunk", false, GetParam().text, {});
    // With exceptions turned off, the parser returns a discarded value for malformed text, which
    // the next condition treats like valid JSON that is not an object. Both must be refused.
    const auto full = nlohmann::json::parse(GetParam().text, nullptr, false);
    if (full.is_discarded() || !full.is_object()) {
        EXPECT_FALSE(fast);
        EXPECT_FALSE(body);
        return;
    }
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(std::get<nlohmann::json>(*body), full);
    if (fast) {
        EXPECT_EQ(*fast, full);
    }
}

// A false flag does not mean that the text is invalid. Escapes, numbers and non-ASCII text are
// valid JSON left to the full reader, while the trailing comma, the raw control character and the
// missing colon are refused by both. For a repeated key the fast reader must keep the last value,
// b, as the full parser does.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlatStringObject,
    ::testing::Values(FlatCase{"chunk", R"({"data":"QUJD+/=="})", true},
                      FlatCase{"blanks", " {\t\"data\" :\r\n\"QQ==\" , \"x\":\"\"}\n", true},
                      FlatCase{"empty", "{}", true}, FlatCase{"empty_blank", "{ }", true},
                      FlatCase{"repeated_key_keeps_the_last", R"({"data":"a","data":"b"})", true},
                      FlatCase{"escaped_slash", R"({"data":"QU\/J"})", false},
                      FlatCase{"unicode_escape", R"({"data":"\u0041QQ=="})", false},
                      FlatCase{"escape_in_key", R"({"d\u0061ta":"QQ=="})", false},
                      FlatCase{"number", R"({"data":"QQ==","n":1})", false},
                      FlatCase{"non_ascii", "{\"data\":\"\xc3\xa9\"}", false},
                      FlatCase{"control_character", "{\"data\":\"a\x01\"}", false},
                      FlatCase{"trailing_comma", R"({"data":"QQ==",})", false},
                      FlatCase{"text_after", R"({"data":"QQ=="} x)", false},
                      FlatCase{"unterminated", R"({"data":"QQ==)", false},
                      FlatCase{"missing_colon", R"({"data" "QQ=="})", false},
                      FlatCase{"array", R"(["data"])", false}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace qovra::framework
