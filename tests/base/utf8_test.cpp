#include "base/utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace qovra::base::utf8 {
namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u32string code_points; // what decoding with replacement gives
    bool well_formed = false;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesOneReplacementPerMaximalSubpart) {
    const auto& c = GetParam();
    EXPECT_EQ(decode_without_bom(c.bytes), c.code_points);
    EXPECT_EQ(is_valid(c.bytes), c.well_formed);
    EXPECT_EQ(decode_without_bom_or_fail(c.bytes).has_value(), c.well_formed);
    if (c.well_formed) {
        EXPECT_EQ(decode_without_bom_or_fail(c.bytes), c.code_points);
        EXPECT_EQ(encode(c.code_points), c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Decoding,
    testing::Values(
        DecodeCase{"Empty", "", U"", true}, DecodeCase{"Ascii", "a\x7F", U"a\x7F", true},
        DecodeCase{"EachLength", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
                   U"\u0080\u0800\U00010000\U0010FFFF", true},
        DecodeCase{"ReplacementCharacterItself", "\xEF\xBF\xBD", U"\uFFFD", true},
        // A byte order mark is a character like any other here.
        DecodeCase{"ByteOrderMarkStays", "\xEF\xBB\xBFx", U"\uFEFFx", true},
        // The Unicode Standard's example of maximal subparts (its table 3-8).
        DecodeCase{"UnicodeTableExample", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                   U"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
        DecodeCase{"LoneContinuation", "\x80", U"\uFFFD"},
        DecodeCase{"OverlongTwoByte", "\xC0\xAF", U"\uFFFD\uFFFD"},
        DecodeCase{"OverlongThreeByte", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"OverlongFourByte", "\xF0\x8F\xBF\xBF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"Surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"AboveTheLastCodePoint", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"NeverALead", "\xF5\xFF", U"\uFFFD\uFFFD"},
        // A truncated sequence is one replacement, and the byte that cut it starts afresh.
        DecodeCase{"TruncatedAtTheEnd", "x\xF0\x9F\x98", U"x\uFFFD"},
        DecodeCase{"TruncatedBeforeAscii", "\xE2\x82x", U"\uFFFDx"},
        DecodeCase{"TruncatedBeforeALead", "\xE2\xC3\xA9", U"\uFFFD\u00E9"}));

TEST(Decoding, ReportsTheLengthOfEachStep) {
    const std::string text = "\xC3\xA9\xE2\x82\xF0\x9F\x98\x80";
    Decoded first = decode_at(text, 0);
    EXPECT_EQ(first.code_point, U'\u00E9');
    EXPECT_EQ(first.length, 2u);
    EXPECT_TRUE(first.well_formed);
    Decoded cut = decode_at(text, 2);
    EXPECT_EQ(cut.code_point, replacement_character);
    EXPECT_EQ(cut.length, 2u);
    EXPECT_FALSE(cut.well_formed);
    Decoded last = decode_at(text, 4);
    EXPECT_EQ(last.code_point, U'\U0001F600');
    EXPECT_EQ(last.length, 4u);
}

TEST(Encoding, WritesReplacementForWhatHasNoUtf8Form) {
    std::string out;
    append(out, 0xD800);
    append(out, 0xDFFF);
    append(out, 0x110000);
    EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(encode(U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000"),
              "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80");
}

TEST(WhiteSpace, TrimsTheWhiteSpacePropertyAtBothEnds) {
    EXPECT_EQ(trim_white_space(" \t\n\v\f\r x y \xC2\x85\xC2\xA0\xE2\x80\xA8\xE3\x80\x80"), "x y");
    EXPECT_EQ(trim_white_space("\xE1\x9A\x80x\xE2\x80\x8A"), "x");
    // Zero width space and the byte order mark are not white space.
    EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx\xEF\xBB\xBF"), "\xE2\x80\x8Bx\xEF\xBB\xBF");
    EXPECT_EQ(trim_white_space("   "), "");
    EXPECT_EQ(trim_white_space(""), "");
    // Ill-formed bytes are not white space: trimming stops at them, whole.
    EXPECT_EQ(trim_white_space("\xFF "), "\xFF");
    EXPECT_EQ(trim_white_space(" \xE2\x80"), "\xE2\x80");
    EXPECT_EQ(trim_white_space("\xE2\x80 "), "\xE2\x80");
}

TEST(FirstCodePoints, NeverSplitsACharacter) {
    EXPECT_EQ(first_code_points("a\xC3\xA9z", 2), "a\xC3\xA9");
    EXPECT_EQ(first_code_points("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
    EXPECT_EQ(first_code_points("ab", 5), "ab");
    EXPECT_EQ(first_code_points("ab", 0), "");
    // An ill-formed sequence counts as one.
    EXPECT_EQ(first_code_points("\xE2\x82x", 1), "\xE2\x82");
}

} // namespace
} // namespace qovra::base::utf8
