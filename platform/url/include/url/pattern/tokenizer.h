// The URL Pattern tokenizer: a pattern string, as code points, into a token list.
#pragma once

#include "url/pattern/error.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qovra::urlpattern {

enum class TokenType {
    Open,          // "{"
    Close,         // "}"
    Regexp,        // "(...)", the value without the parentheses
    Name,          // ":name", the value without the colon
    Char,          // a code point with no syntactic meaning
    EscapedChar,   // "\c", the value without the backslash
    OtherModifier, // "?" or "+"
    Asterisk,      // "*", a wildcard or a modifier
    End,
    InvalidChar,
};

struct Token {
    TokenType type = TokenType::InvalidChar;
    std::size_t index = 0; // code point position of the token's first code point
    std::u32string value;

    bool operator==(const Token&) const = default;
};

enum class TokenizePolicy { Strict, Lenient };

// Strict tokenizing fails where the URL Pattern standard throws; lenient tokenizing emits
// invalid-char tokens.
std::expected<std::vector<Token>, PatternError> tokenize(std::u32string_view input,
                                                         TokenizePolicy policy);

} // namespace qovra::urlpattern
