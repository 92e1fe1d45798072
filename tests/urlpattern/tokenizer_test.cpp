#include "url/pattern/tokenizer.h"

#include <gtest/gtest.h>

namespace qovra::urlpattern {
namespace {

using T = TokenType;

struct TokenCase {
    std::u32string input;
    std::vector<Token> expected;
};

class TokenizeStrict : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeStrict, GivesTokensWithPositionsAndValues) {
    const auto& c = GetParam();
    auto tokens = tokenize(c.input, TokenizePolicy::Strict);
    ASSERT_TRUE(tokens.has_value());
    EXPECT_EQ(*tokens, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizeStrict,
    testing::Values(
        TokenCase{U"", {{T::End, 0, U""}}},
        TokenCase{U"/:id", {{T::Char, 0, U"/"}, {T::Name, 1, U"id"}, {T::End, 4, U""}}},
        TokenCase{U"a*+?",
                  {{T::Char, 0, U"a"},
                   {T::Asterisk, 1, U"*"},
                   {T::OtherModifier, 2, U"+"},
                   {T::OtherModifier, 3, U"?"},
                   {T::End, 4, U""}}},
        // The escaped code point is the value; the token starts at the backslash.
        TokenCase{U"\\:x", {{T::EscapedChar, 0, U":"}, {T::Char, 2, U"x"}, {T::End, 3, U""}}},
        TokenCase{U"{a}",
                  {{T::Open, 0, U"{"}, {T::Char, 1, U"a"}, {T::Close, 2, U"}"}, {T::End, 3, U""}}},
        // Regexp tokens keep nested "(?" groups and escaped parentheses.
        TokenCase{U"(a(?:b)\\))", {{T::Regexp, 0, U"a(?:b)\\)"}, {T::End, 10, U""}}},
        // Names are identifiers, not only ASCII; a name stops at the first non-identifier.
        TokenCase{
            U":café-x",
            {{T::Name, 0, U"café"}, {T::Char, 5, U"-"}, {T::Char, 6, U"x"}, {T::End, 7, U""}}},
        TokenCase{U":$_a1", {{T::Name, 0, U"$_a1"}, {T::End, 5, U""}}}));

class TokenizeStrictError : public testing::TestWithParam<std::u32string> {};

TEST_P(TokenizeStrictError, IsRefused) {
    auto tokens = tokenize(GetParam(), TokenizePolicy::Strict);
    ASSERT_FALSE(tokens.has_value());
    EXPECT_EQ(tokens.error(), PatternError::InvalidPatternCharacter);
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenizeStrictError,
                         testing::Values(U"a\\",    // backslash at the end
                                         U":",      // empty name
                                         U"/:1",    // a digit cannot start a name
                                         U"(",      // unclosed group
                                         U"(a",     // unclosed group
                                         U"()",     // empty group
                                         U"(?x)",   // "?" right after "("
                                         U"(a(b))", // nested group that is not "(?"
                                         U"(é)",    // non-ASCII regular expression
                                         U"(a\\"    // escape at the end inside a group
                                         ));

TEST(TokenizeLenient, TurnsErrorsIntoInvalidCharTokens) {
    auto tokens = tokenize(U"(é):\\", TokenizePolicy::Lenient);
    ASSERT_TRUE(tokens.has_value());
    std::vector<Token> expected{{T::InvalidChar, 0, U"("},  {T::Char, 1, U"é"},
                                {T::Char, 2, U")"},         {T::InvalidChar, 3, U":"},
                                {T::InvalidChar, 4, U"\\"}, {T::End, 5, U""}};
    EXPECT_EQ(*tokens, expected);
}

} // namespace
} // namespace qovra::urlpattern
