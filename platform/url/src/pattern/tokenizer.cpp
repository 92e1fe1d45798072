/*
 * Splits a URL pattern string into a flat list of tokens that closes with an End token. The loop
 * in run() reads one code point at index_ and picks the token by it, handing ':' and '(' to the
 * helpers that scan a name or a regexp group. index_ is the start of the token being read and
 * next_index_ the read position beyond it. Adding a token moves index_ on, and that alone advances
 * the loop, so each branch must add a token or fail. A malformed piece fails the run under the
 * strict policy and otherwise becomes an InvalidChar token.
 */
#include "url/pattern/tokenizer.h"

#include "code_points.h"
#include "pattern/unicode_properties.h"

namespace qovra::urlpattern {

namespace {

// Good for one run: run() moves tokens_ out and leaves index_ at the end of the input.
class Tokenizer {
public:
    Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

    std::expected<std::vector<Token>, PatternError> run();

private:
    std::size_t length() const { return input_.size(); }

    // Does no bounds check, so next_index_ must be below length(); the callers test that first.
    void get_next_code_point() {
        code_point_ = input_[next_index_];
        ++next_index_;
    }

    void seek_and_get_next_code_point(std::size_t index) {
        next_index_ = index;
        get_next_code_point();
    }

    void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                   std::size_t value_length) {
        // The token records index_ as its start, so this has to come before index_ moves on. The
        // value can be narrower than the span consumed: "(ab)" at 0 gives index 0 and value "ab",
        // and index_ becomes 4.
        tokens_.push_back(
            {type, index_, std::u32string(input_.substr(value_position, value_length))});
        index_ = next_position;
    }

    void add_token_with_default_length(TokenType type, std::size_t next_position,
                                       std::size_t value_position) {
        // The value runs up to next_position. For ":id" at 0, next_position is 3 and
        // value_position 1, so the length is 2 and the value "id".
        add_token(type, next_position, value_position, next_position - value_position);
    }

    void add_token_with_default_position_and_length(TokenType type) {
        add_token_with_default_length(type, next_index_, index_);
    }

    // Returns false when the policy is strict: the caller then fails the whole tokenizing.
    bool process_tokenizing_error(std::size_t next_position, std::size_t value_position) {
        if (policy_ == TokenizePolicy::Strict)
            return false;
        // Scanning resumes at next_position. A ':' without a name becomes an InvalidChar holding
        // ":", and the text after it is tokenized as usual.
        add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
        return true;
    }

    bool tokenize_name();
    bool tokenize_regexp();

    // A view, so the pattern text must outlive the Tokenizer; the tokens hold their own copies.
    std::u32string_view input_;
    TokenizePolicy policy_;
    std::vector<Token> tokens_;
    std::size_t index_ = 0;
    std::size_t next_index_ = 0;
    char32_t code_point_ = 0;
};

bool Tokenizer::tokenize_name() {
    // 1. Let name position be next index; let name start be name position.
    std::size_t name_position = next_index_;
    std::size_t name_start = name_position;
    // 2. Take code points while they are valid name code points.
    while (name_position < length()) {
        seek_and_get_next_code_point(name_position);
        bool first = name_position == name_start;
        if (!is_valid_name_code_point(code_point_, first))
            break;
        // Moves only past accepted code points. The read that ends the name has already pushed
        // next_index_ beyond the rejected one, so the token is cut at name_position, and run()
        // seeks back to it.
        name_position = next_index_;
    }
    // 3. An empty name is an error.
    if (name_position <= name_start)
        return process_tokenizing_error(name_start, index_);
    add_token_with_default_length(TokenType::Name, name_position, name_start);
    return true;
}

bool Tokenizer::tokenize_regexp() {
    // Starts at 1 because run() has already consumed the opening '('.
    std::size_t depth = 1;
    std::size_t regexp_position = next_index_;
    std::size_t regexp_start = regexp_position;
    bool error = false;
    while (regexp_position < length()) {
        seek_and_get_next_code_point(regexp_position);
        // Only ASCII, and no "(?" at the very start.
        if (!url::is_ascii(code_point_) ||
            (regexp_position == regexp_start && code_point_ == '?')) {
            error = true;
            break;
        }
        if (code_point_ == '\\') {
            // An escape needs a following ASCII code point.
            if (regexp_position == length() - 1) {
                error = true;
                break;
            }
            get_next_code_point();
            if (!url::is_ascii(code_point_)) {
                error = true;
                break;
            }
            // Steps over the backslash and the escaped code point together, so "\(" and "\)" leave
            // depth unchanged.
            regexp_position = next_index_;
            continue;
        }
        if (code_point_ == ')') {
            --depth;
            if (depth == 0) {
                regexp_position = next_index_;
                break;
            }
        } else if (code_point_ == '(') {
            // A nested group must be a non-capturing "(?" group.
            ++depth;
            if (regexp_position == length() - 1) {
                error = true;
                break;
            }
            // Peeks at the code point after '(' and then restores next_index_, so that the loop
            // reads the '?' again as ordinary content. It passes there because it is no longer at
            // regexp_start.
            std::size_t temporary_position = next_index_;
            get_next_code_point();
            if (code_point_ != '?') {
                error = true;
                break;
            }
            next_index_ = temporary_position;
        }
        regexp_position = next_index_;
    }
    if (error)
        return process_tokenizing_error(regexp_start, index_);
    // An unclosed or an empty group is an error.
    if (depth != 0)
        return process_tokenizing_error(regexp_start, index_);
    // Leaves out the closing ')', which regexp_position has already passed: "(ab)" at 0 has start
    // 1 and position 4, so the length is 2. The depth check above must come first, since for a
    // lone "(" both positions are 1 and the subtraction would wrap around.
    std::size_t regexp_length = regexp_position - regexp_start - 1;
    if (regexp_length == 0)
        return process_tokenizing_error(regexp_start, index_);
    add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
    return true;
}

std::expected<std::vector<Token>, PatternError> Tokenizer::run() {
    while (index_ < length()) {
        seek_and_get_next_code_point(index_);
        bool ok = true;
        switch (code_point_) {
        case '*':
            add_token_with_default_position_and_length(TokenType::Asterisk);
            break;
        case '+':
        case '?':
            add_token_with_default_position_and_length(TokenType::OtherModifier);
            break;
        case '\\': {
            // A backslash at the very end escapes nothing.
            if (index_ == length() - 1) {
                ok = process_tokenizing_error(next_index_, index_);
                break;
            }
            // The value is the escaped code point alone, while the token's index still points at
            // the backslash.
            std::size_t escaped_index = next_index_;
            get_next_code_point();
            add_token_with_default_length(TokenType::EscapedChar, next_index_, escaped_index);
            break;
        }
        case '{':
            add_token_with_default_position_and_length(TokenType::Open);
            break;
        case '}':
            add_token_with_default_position_and_length(TokenType::Close);
            break;
        case ':':
            ok = tokenize_name();
            break;
        case '(':
            ok = tokenize_regexp();
            break;
        default:
            add_token_with_default_position_and_length(TokenType::Char);
            break;
        }
        if (!ok)
            return std::unexpected(PatternError::InvalidPatternCharacter);
    }
    // End has an empty value and an index equal to the input length, so an empty pattern yields
    // just this token.
    add_token_with_default_length(TokenType::End, index_, index_);
    return std::move(tokens_);
}

} // namespace

std::expected<std::vector<Token>, PatternError> tokenize(std::u32string_view input,
                                                         TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

} // namespace qovra::urlpattern
