#include "url/pattern/parser.h"

#include <gtest/gtest.h>
#include <string>

namespace qovra::urlpattern {
namespace {

std::expected<std::string, PatternError> identity(std::string_view text) {
    return std::string(text);
}

// Lower-cases its input, to show where the parser runs the encoding callback.
std::expected<std::string, PatternError> lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::expected<std::string, PatternError> refuse_x(std::string_view text) {
    if (text.find('x') != std::string_view::npos)
        return std::unexpected(PatternError::InvalidHostname);
    return std::string(text);
}

TEST(PatternParser, NamedGroupTakesThePrefixCodePoint) {
    auto parts = parse_pattern_string("/Foo/:bar?", pathname_options(), lower);
    ASSERT_TRUE(parts.has_value());
    PartList expected{
        {PartType::FixedText, "/foo", PartModifier::None, "", "", ""},
        {PartType::SegmentWildcard, "", PartModifier::Optional, "bar", "/", ""},
    };
    EXPECT_EQ(*parts, expected);
}

TEST(PatternParser, OtherPrefixCharactersStayFixedText) {
    // In the hostname there is no prefix code point: the "." stays with the text before.
    auto parts = parse_pattern_string("a.:sub", hostname_options(), identity);
    ASSERT_TRUE(parts.has_value());
    PartList expected{
        {PartType::FixedText, "a.", PartModifier::None, "", "", ""},
        {PartType::SegmentWildcard, "", PartModifier::None, "sub", "", ""},
    };
    EXPECT_EQ(*parts, expected);
}

TEST(PatternParser, BracedGroupWithPrefixSuffixAndModifier) {
    auto parts = parse_pattern_string("{a:id(.*)b}+", default_options(), identity);
    ASSERT_TRUE(parts.has_value());
    PartList expected{{PartType::FullWildcard, "", PartModifier::OneOrMore, "id", "a", "b"}};
    EXPECT_EQ(*parts, expected);
}

TEST(PatternParser, WildcardsAndUnnamedGroupsAreNumbered) {
    auto parts = parse_pattern_string("/*/(x)/*", pathname_options(), identity);
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 3u);
    EXPECT_EQ((*parts)[0].name, "0");
    EXPECT_EQ((*parts)[1].name, "1");
    EXPECT_EQ((*parts)[1].type, PartType::Regexp);
    EXPECT_EQ((*parts)[1].value, "x");
    EXPECT_EQ((*parts)[2].name, "2");
}

TEST(PatternParser, RegexpEqualToAWildcardBecomesThatWildcard) {
    auto parts = parse_pattern_string("/:a([^\\/]+?)/:b(.*)", pathname_options(), identity);
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].type, PartType::SegmentWildcard);
    EXPECT_EQ((*parts)[1].type, PartType::FullWildcard);
    // In the hostname the segment wildcard excludes "." instead.
    auto host = parse_pattern_string(":a([^\\.]+?)", hostname_options(), identity);
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ((*host)[0].type, PartType::SegmentWildcard);
}

TEST(PatternParser, EncodingCallbackFailureIsTheParseFailure) {
    auto parts = parse_pattern_string("/a{x}?", pathname_options(), refuse_x);
    ASSERT_FALSE(parts.has_value());
    EXPECT_EQ(parts.error(), PatternError::InvalidHostname);
}

struct ErrorCase {
    std::string input;
    PatternError error;
};

class PatternParserError : public testing::TestWithParam<ErrorCase> {};

TEST_P(PatternParserError, IsRefused) {
    auto parts = parse_pattern_string(GetParam().input, pathname_options(), identity);
    ASSERT_FALSE(parts.has_value()) << GetParam().input;
    EXPECT_EQ(parts.error(), GetParam().error) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternParserError,
    testing::Values(ErrorCase{"/{a", PatternError::UnexpectedToken},
                    ErrorCase{"/a}", PatternError::UnexpectedToken},
                    ErrorCase{"{{a}}", PatternError::UnexpectedToken},
                    ErrorCase{"{a}b}", PatternError::UnexpectedToken},
                    ErrorCase{"/:a/:a", PatternError::DuplicateGroupName},
                    ErrorCase{"/:a??", PatternError::UnexpectedToken},
                    ErrorCase{"/:", PatternError::InvalidPatternCharacter},
                    ErrorCase{"/\xff", PatternError::InvalidUtf8},
                    ErrorCase{"/\xed\xa0\x80", PatternError::InvalidUtf8}, // a surrogate
                    ErrorCase{std::string(10000, '{'), PatternError::UnexpectedToken},
                    ErrorCase{std::string(max_pattern_length + 1, 'a'),
                              PatternError::PatternTooLong}));

struct RoundTripCase {
    std::string input;
    Options options;
    std::string normalised;
};

class PatternString : public testing::TestWithParam<RoundTripCase> {};

TEST_P(PatternString, IsNormalisedAndParsesToTheSameParts) {
    const auto& c = GetParam();
    auto parts = parse_pattern_string(c.input, c.options, identity);
    ASSERT_TRUE(parts.has_value()) << c.input;
    std::string generated = generate_pattern_string(*parts, c.options);
    EXPECT_EQ(generated, c.normalised) << c.input;
    auto reparsed = parse_pattern_string(generated, c.options, identity);
    ASSERT_TRUE(reparsed.has_value()) << generated;
    EXPECT_EQ(*reparsed, *parts) << generated;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternString,
    testing::Values(RoundTripCase{"/foo/:bar", pathname_options(), "/foo/:bar"},
                    RoundTripCase{"/(.*)", pathname_options(), "/*"},
                    RoundTripCase{"/:id([^\\/]+?)", pathname_options(), "/:id"},
                    RoundTripCase{"{/old}?/page", pathname_options(), "{/old}?/page"},
                    RoundTripCase{"{a}{b}", default_options(), "ab"},
                    RoundTripCase{"/\\:id\\*", pathname_options(), "/\\:id\\*"},
                    // A name followed by text that could continue it is grouped.
                    RoundTripCase{"{:a}bar", default_options(), "{:a}bar"},
                    RoundTripCase{":a\\b", default_options(), "{:a}b"},
                    RoundTripCase{"{:a-}x", default_options(), "{:a-}x"},
                    RoundTripCase{"{:a\\bc}?", default_options(), "{:a\\bc}?"},
                    RoundTripCase{":a(.*)", default_options(), ":a(.*)"},
                    RoundTripCase{"*(.*)", default_options(), "*(.*)"},
                    RoundTripCase{"/**", pathname_options(), "/**"},
                    RoundTripCase{"(.*)?", default_options(), "*?"},
                    RoundTripCase{"/{:x}", pathname_options(), "/{:x}"},
                    RoundTripCase{":a:b", default_options(), ":a:b"},
                    RoundTripCase{"(x)", default_options(), "(x)"},
                    RoundTripCase{"{x(y)z}", default_options(), "{x(y)z}"}));

} // namespace
} // namespace qovra::urlpattern
