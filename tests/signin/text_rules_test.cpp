#include "qovra/build_config.h"
#include "qovra/signin/net/client.h"
#include "qovra/signin/net/exchanges.h"
#include "qovra/signin/text.h"
#include "qovra/signin/url/same_origin_path.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace signin = qovra::signin;

namespace {

TEST(SameOriginPath, WorkedExamples) {
    const std::pair<std::string, std::string> cases[] = {
        {"a://h/x?y", "/x?y"},
        {"a://h", "/"},
        {"a://h#f", "/#f"},
        {"h?y", "/?y"},
        {"//evil/x", "/evil/x"},
        {"///x", "/x"},
        {"abc", "/"},
        {"", "/"},
        {"/app/quran?standalone=1", "/app/quran?standalone=1"},
        {"/a?u=a://b/c", "/c"},
        {"a://h?x=/y", "/?x=/y"},
        // Beyond the worked examples: white space, a lone slash, slashes after the scheme.
        {"  https://h/p  \n", "/p"},
        {"\xC2\xA0/p\xE3\x80\x80", "/p"},
        {"/", "/"},
        {"//", "/"},
        {"https:////evil.example/x", "/evil.example/x"},
        {"https://h//evil.example", "/evil.example"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(signin::same_origin_path(input), expected) << "input: " << input;
}

TEST(EncodeQueryValue, PassesUnreservedAndEncodesEveryOtherByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"/", "%2F"},
        {" ", "%20"},
        {"?", "%3F"},
        {"=", "%3D"},
        {"&", "%26"},
        {"+", "%2B"},
        {"\xC3\xA4", "%C3%A4"},
        {"/app/x?y=1", "%2Fapp%2Fx%3Fy%3D1"},
        {"/app/quran?standalone=1", "%2Fapp%2Fquran%3Fstandalone%3D1"},
        {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(signin::encode_query_value(input), expected) << "input: " << input;
}

TEST(HandoffUrl, IsTheOriginThePageAndBothEncodedValues) {
    EXPECT_EQ(signin::handoff_url("t+k/1", "/app/quran?standalone=1&sv=1.0.0.12"),
              std::string(qovra::build::platform_origin) +
                  "/api/sso/session?ticket=t%2Bk%2F1&next=%2Fapp%2Fquran%3Fstandalone%3D1%26sv%3D1."
                  "0.0.12");
}

TEST(JsonQuote, EscapesOnlyWhatTheRuleSays) {
    EXPECT_EQ(signin::json_quote("a\"b\\c"), R"("a\"b\\c")");
    EXPECT_EQ(signin::json_quote("\b\t\n\f\r"), R"("\b\t\n\f\r")");
    EXPECT_EQ(signin::json_quote(std::string("\0\x01\x1f", 3)), R"("\u0000\u0001\u001f")");
    EXPECT_EQ(signin::json_quote("\x7F\xC3\xA4/\xFF"), "\"\x7F\xC3\xA4/\xFF\"");
}

TEST(CompactSortedObject, SortsKeysByBytesWhateverTheListedOrder) {
    EXPECT_EQ(signin::compact_sorted_object({{"refreshToken", "\"r\""}, {"everywhere", "true"}}),
              R"({"everywhere":true,"refreshToken":"r"})");
    EXPECT_EQ(
        signin::compact_sorted_object({{"b", "1"}, {"B", "2"}, {"\xC3\xA4", "3"}, {"a", "4"}}),
        "{\"B\":2,\"a\":4,\"b\":1,\"\xC3\xA4\":3}");
    EXPECT_EQ(signin::compact_sorted_object({}), "{}");
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(signin::trim_white_space(" \t\n\v\f\r x y \xC2\x85\xC2\xA0\xE2\x80\xA8"), "x y");
    EXPECT_EQ(signin::trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx"); // zero width: not white
    EXPECT_EQ(signin::trim_white_space("   "), "");
    EXPECT_EQ(signin::trim_white_space("\xFF "), "\xFF");
}

TEST(Utf8, ToldApartFromMalformedBytes) {
    EXPECT_TRUE(signin::is_valid_utf8("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"));
    EXPECT_FALSE(signin::is_valid_utf8("\xC3"));
    EXPECT_FALSE(signin::is_valid_utf8("\xC0\xAF"));         // overlong
    EXPECT_FALSE(signin::is_valid_utf8("\xED\xA0\x80"));     // surrogate
    EXPECT_FALSE(signin::is_valid_utf8("\xF4\x90\x80\x80")); // above U+10FFFF
}

TEST(ReadReply, ClassifiesByStatusThenBody) {
    using signin::NetError;
    using signin::Reply;
    const std::pair<Reply, std::optional<NetError>> cases[] = {
        {Reply{401, std::nullopt}, NetError::Refused},
        {Reply{403, "{}"}, NetError::Refused},
        {Reply{402, "{}"}, NetError::Unavailable},
        {Reply{404, std::nullopt}, NetError::Unavailable},
        {Reply{500, "{}"}, NetError::Unavailable},
        {Reply{302, "{}"}, NetError::Unavailable},
        {Reply{200, std::nullopt}, NetError::BadReply},
        {Reply{204, ""}, NetError::BadReply},
        {Reply{200, "<html></html>"}, NetError::BadReply},
        {Reply{200, "[1,2]"}, std::nullopt},
        {Reply{299, "\"text\""}, std::nullopt},
    };
    for (const auto& [reply, expected] : cases) {
        const auto result = signin::read_reply(reply);
        if (expected) {
            ASSERT_FALSE(result.has_value()) << reply.status;
            EXPECT_EQ(result.error(), *expected) << reply.status;
        } else
            EXPECT_TRUE(result.has_value()) << reply.status;
    }
}

} // namespace
