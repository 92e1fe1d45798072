#include "qovra/signin/record.h"

#include <gtest/gtest.h>
#include <string>

using qovra::signin::is_token68;
using qovra::signin::SharedRecord;

namespace {

const std::string good_token = "abcdefghijklmnop"; // 16 bytes

struct LimitCase {
    const char* name;
    std::string user_id;
    std::string refresh_token;
    bool accepted;
};

class RecordLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(RecordLimits, CreateAndReadApplyTheSameLimits) {
    const LimitCase& c = GetParam();
    const auto made = SharedRecord::create(c.user_id, c.refresh_token);
    EXPECT_EQ(made.has_value(), c.accepted);
    // The reading rule must refuse exactly what create refuses.
    const std::string text = R"({"v":1,"user_id":")" + c.user_id + R"(","refresh_token":")" +
                             c.refresh_token + R"(","updated_at":5})";
    EXPECT_EQ(SharedRecord::from_json(text).has_value(), c.accepted) << text;
    if (made) {
        EXPECT_EQ(made->v(), 1);
        EXPECT_EQ(made->user_id(), c.user_id);
        EXPECT_EQ(made->refresh_token(), c.refresh_token);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordLimits,
    testing::Values(LimitCase{"user_1_byte", "u", good_token, true},
                    LimitCase{"user_64_bytes", std::string(64, 'a'), good_token, true},
                    LimitCase{"user_65_bytes", std::string(65, 'a'), good_token, false},
                    LimitCase{"user_empty", "", good_token, false},
                    LimitCase{"user_all_allowed_kinds", "Az09_-", good_token, true},
                    LimitCase{"user_dot", "a.b", good_token, false},
                    LimitCase{"user_space", "a b", good_token, false},
                    LimitCase{"user_non_ascii_letter", "\xC3\xA4", good_token, false},
                    LimitCase{"token_15_bytes", "u", std::string(15, 'x'), false},
                    LimitCase{"token_16_bytes", "u", std::string(16, 'x'), true},
                    LimitCase{"token_4096_bytes", "u", std::string(4096, 'x'), true},
                    LimitCase{"token_4097_bytes", "u", std::string(4097, 'x'), false},
                    LimitCase{"token_equals_in_middle", "u", "abcdefgh=ijklmnop", true},
                    LimitCase{"token_every_token68_sign", "u", "aZ09+-./=_~aaaaaaaa", true},
                    LimitCase{"token_space", "u", "abcdefgh ijklmnop", false},
                    LimitCase{"token_comma", "u", "abcdefgh,ijklmnop", false},
                    LimitCase{"token_colon", "u", "abcdefgh:ijklmnop", false},
                    LimitCase{"token_non_ascii", "u", "abcdefgh\xC3\xA4ijklmnop", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Token68, EmptyPassesAndOnlyTheSetIsAllowed) {
    EXPECT_TRUE(is_token68(""));
    EXPECT_TRUE(is_token68("=a="));
    EXPECT_FALSE(is_token68("a\"b"));
    EXPECT_FALSE(is_token68(std::string("a\0b", 3)));
    EXPECT_FALSE(is_token68("\x80"));
}

TEST(RecordWriting, RoundTripsThroughTheExactCompactText) {
    const auto before = SharedRecord::create("user-7", good_token);
    ASSERT_TRUE(before);
    const std::string text = before->to_json();
    EXPECT_EQ(text, R"({"v":1,"user_id":"user-7","refresh_token":")" + good_token +
                        R"(","updated_at":)" + std::to_string(before->updated_at()) + "}");
    const auto after = SharedRecord::from_json(text);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, *before);
    EXPECT_GT(before->updated_at(), 1'600'000'000'000);
}

TEST(RecordWriting, UpdatedAtZeroEndsWithColonZeroBrace) {
    const auto record = SharedRecord::from_json(R"({"v":1,"user_id":"u","refresh_token":")" +
                                                good_token + R"(","updated_at":0})");
    ASSERT_TRUE(record);
    const std::string text = record->to_json();
    EXPECT_TRUE(text.ends_with(":0}")) << text;
}

TEST(RecordWriting, NegativeUpdatedAtIsWrittenWithASign) {
    const auto record =
        SharedRecord::from_json(R"({"updated_at":-9223372036854775808,"v":1,"user_id":"u",)"
                                R"("refresh_token":")" +
                                good_token + "\"}");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->updated_at(), INT64_MIN);
    EXPECT_TRUE(record->to_json().ends_with(R"("updated_at":-9223372036854775808})"));
}

struct ReadCase {
    const char* name;
    std::string text;
    bool reads;
};

class RecordReading : public testing::TestWithParam<ReadCase> {};

TEST_P(RecordReading, FollowsTheReadingRule) {
    EXPECT_EQ(SharedRecord::from_json(GetParam().text).has_value(), GetParam().reads)
        << GetParam().text;
}

const std::string body =
    R"("v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":7)";
const std::string record_text = "{" + body + "}";

INSTANTIATE_TEST_SUITE_P(
    Table, RecordReading,
    testing::Values(
        ReadCase{"plain", record_text, true},
        ReadCase{"trailing_line_feed", record_text + "\n", true},
        ReadCase{"surrounding_json_whitespace", " \t\r\n" + record_text + " \t\r\n", true},
        ReadCase{"trailing_letter", record_text + "x", false},
        ReadCase{"trailing_second_value", record_text + "{}", false},
        ReadCase{"trailing_nul", record_text + std::string(1, '\0'), false},
        ReadCase{"trailing_vertical_tab", record_text + "\v", false},
        ReadCase{"leading_byte_order_mark", "\xEF\xBB\xBF" + record_text, false},
        ReadCase{"members_in_other_order",
                 R"({"updated_at":7,"refresh_token":"abcdefghijklmnop","user_id":"u1","v":1})",
                 true},
        ReadCase{"extra_member_nested_object", R"({"x":{"v":2,"a":[1,{"b":null}]},)" + body + "}",
                 true},
        ReadCase{"extra_member_nested_array", "{" + body + R"(,"y":[[],[{"v":"s"}],1.5]})", true},
        ReadCase{"extra_member_scalars", R"({"a":null,"b":true,"c":1e9,"d":"s",)" + body + "}",
                 true},
        ReadCase{"escaped_key_matches_after_unescaping",
                 R"({"\u0076":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":7})",
                 true},
        ReadCase{"key_differs_in_case",
                 R"({"V":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":7})",
                 false},
        ReadCase{"user_id_twice", "{" + body + R"(,"user_id":"u1"})", false},
        ReadCase{"v_twice_same_value", R"({"v":1,)" + body + "}", false},
        ReadCase{"missing_updated_at",
                 R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", false},
        ReadCase{"v_2",
                 R"({"v":2,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":7})",
                 false},
        ReadCase{"v_0",
                 R"({"v":0,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":7})",
                 false},
        ReadCase{"v_256",
                 R"({"v":256,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":7})",
                 false},
        ReadCase{"v_string",
                 R"({"v":"1","user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":7})",
                 false},
        ReadCase{"v_fraction",
                 R"({"v":1.0,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":7})",
                 false},
        ReadCase{"v_exponent",
                 R"({"v":1e0,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":7})",
                 false},
        ReadCase{"v_null",
                 R"({"v":null,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":7})",
                 false},
        ReadCase{"updated_at_fraction",
                 R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":7.5})",
                 false},
        ReadCase{"updated_at_negative",
                 R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":-7})",
                 true},
        ReadCase{
            "updated_at_int64_max",
            R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":9223372036854775807})",
            true},
        ReadCase{
            "updated_at_above_int64",
            R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":9223372036854775808})",
            false},
        ReadCase{
            "updated_at_below_int64",
            R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":-9223372036854775809})",
            false},
        ReadCase{"updated_at_string",
                 R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":"7"})",
                 false},
        ReadCase{"user_id_number",
                 R"({"v":1,"user_id":12,"refresh_token":"abcdefghijklmnop","updated_at":7})",
                 false},
        ReadCase{"user_id_object",
                 R"({"v":1,"user_id":{},"refresh_token":"abcdefghijklmnop","updated_at":7})",
                 false},
        ReadCase{"refresh_token_array",
                 R"({"v":1,"user_id":"u1","refresh_token":[],"updated_at":7})", false},
        ReadCase{"user_id_escaped_but_out_of_set",
                 R"({"v":1,"user_id":"u\u00e4","refresh_token":"abcdefghijklmnop","updated_at":7})",
                 false},
        ReadCase{"token_out_of_limits",
                 R"({"v":1,"user_id":"u1","refresh_token":"short","updated_at":7})", false},
        ReadCase{"array_of_four", R"([1,"u1","abcdefghijklmnop",7])", true},
        ReadCase{"array_of_four_spaced", " [ 1 , \"u1\" , \"abcdefghijklmnop\" , -7 ]\n", true},
        ReadCase{"array_of_three", R"([1,"u1","abcdefghijklmnop"])", false},
        ReadCase{"array_of_five", R"([1,"u1","abcdefghijklmnop",7,null])", false},
        ReadCase{"array_of_five_nested", R"([1,"u1","abcdefghijklmnop",7,[]])", false},
        ReadCase{"array_wrong_order", R"(["u1",1,"abcdefghijklmnop",7])", false},
        ReadCase{"array_nested_element", R"([1,["u1"],"abcdefghijklmnop",7])", false},
        ReadCase{"empty_text", "", false}, ReadCase{"only_whitespace", "  \n", false},
        ReadCase{"null", "null", false}, ReadCase{"json_string", "\"x\"", false},
        ReadCase{"number", "1", false}, ReadCase{"empty_object", "{}", false},
        ReadCase{"not_json", "v=1;user_id=u1", false},
        ReadCase{"truncated", record_text.substr(0, record_text.size() - 1), false},
        ReadCase{"invalid_utf8_in_unknown_key", "{\"\xFF\":1," + body + "}", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordReading, DeepNestingInASkippedMemberDoesNotBreakTheReader) {
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    EXPECT_TRUE(SharedRecord::from_json("{\"x\":" + deep + "," + body + "}"));
}

TEST(RecordReading, TakesTheValuesAsRead) {
    const auto record = SharedRecord::from_json(R"([1,"u1","abcdefghijklmnop",-7])");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id(), "u1");
    EXPECT_EQ(record->refresh_token(), "abcdefghijklmnop");
    EXPECT_EQ(record->updated_at(), -7);
}

} // namespace
