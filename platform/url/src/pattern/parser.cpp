/*
 * Turns pattern strings into part lists and part lists back into pattern strings.
 * parse_pattern_string checks the length, decodes and tokenizes the input, and hands the tokens to
 * a parser that makes one forward pass. The parser gathers plain text in a pending buffer and
 * flushes it as a single part before a group or modified text is added, so the parts keep their
 * written order. generate_pattern_string goes the other way and adds braces, parentheses or a
 * backslash where the shorter spelling would be parsed differently. Both directions share the
 * generated segment wildcard expression, which therefore has to be spelled identically in each.
 */
#include "url/pattern/parser.h"

#include "base/utf8.h"
#include "code_points.h"
#include "pattern/unicode_properties.h"
#include "url/pattern/tokenizer.h"

#include <unordered_set>

namespace qovra::urlpattern {

namespace {

// Serves a single parse: run() advances index_ to the end and moves parts_ out. Token pointers
// handed between the methods point into tokens_, which must not change while parsing.
class PatternParser {
public:
    PatternParser(std::vector<Token> tokens, const Options& options, EncodingCallback callback)
        : tokens_(std::move(tokens)), options_(options), encoding_callback_(callback),
          segment_wildcard_regexp_(generate_segment_wildcard_regexp(options)) {}

    std::expected<PartList, PatternError> run();

private:
    // There is no bounds check, so the list must end with an End token. run() consumes End last,
    // and until then a lookup that does not find its type leaves index_ where it was.
    const Token* try_consume_token(TokenType type) {
        const Token& next = tokens_[index_];
        if (next.type != type)
            return nullptr;
        ++index_;
        return &next;
    }

    const Token* try_consume_modifier_token() {
        if (const Token* token = try_consume_token(TokenType::OtherModifier))
            return token;
        return try_consume_token(TokenType::Asterisk);
    }

    const Token* try_consume_regexp_or_wildcard_token(const Token* name_token) {
        const Token* token = try_consume_token(TokenType::Regexp);
        // After a name an asterisk is left alone, to be read as a modifier: ":a*" is a repeated
        // name. Without a name the first asterisk is the wildcard itself, and in "**" the second
        // one modifies it.
        if (!name_token && !token)
            token = try_consume_token(TokenType::Asterisk);
        return token;
    }

    // Stops at the first token that is neither a plain nor an escaped character and returns an
    // empty string if there is none, so callers can use it for optional text.
    std::u32string consume_text() {
        std::u32string result;
        while (true) {
            const Token* token = try_consume_token(TokenType::Char);
            if (!token)
                token = try_consume_token(TokenType::EscapedChar);
            if (!token)
                break;
            result += token->value;
        }
        return result;
    }

    // Literal text passes through the caller's callback, which may reject it. Regular expressions
    // and group names do not come this way.
    std::expected<std::string, PatternError> encode(std::u32string_view text) const {
        return encoding_callback_(base::utf8::encode(text));
    }

    std::expected<void, PatternError> maybe_add_part_from_pending_fixed_value();
    std::expected<void, PatternError> add_part(std::u32string prefix, const Token* name_token,
                                               const Token* regexp_or_wildcard_token,
                                               std::u32string suffix, const Token* modifier_token);

    std::vector<Token> tokens_;
    Options options_;
    EncodingCallback encoding_callback_;
    // Built once from the options and compared with each group's expression in add_part to
    // recognise segment wildcards.
    std::string segment_wildcard_regexp_;
    PartList parts_;
    std::unordered_set<std::string> names_;
    // Text seen since the last part was added. It is not yet encoded, so that neighbouring pieces
    // reach the callback as one string: "a{b}c" is encoded as "abc".
    std::u32string pending_fixed_value_;
    std::size_t index_ = 0;
    // Counts unnamed groups only: in ":a" followed by "*", the names are "a" and "0".
    std::size_t next_numeric_name_ = 0;
};

// Must run before any other part is appended, or the buffered text would end up after a part that
// it precedes in the pattern. With an empty buffer it does nothing, so repeated calls are
// harmless.
std::expected<void, PatternError> PatternParser::maybe_add_part_from_pending_fixed_value() {
    if (pending_fixed_value_.empty())
        return {};
    auto encoded = encode(pending_fixed_value_);
    if (!encoded)
        return std::unexpected(encoded.error());
    pending_fixed_value_.clear();
    parts_.push_back({PartType::FixedText, std::move(*encoded), PartModifier::None, {}, {}, {}});
    return {};
}

std::expected<void, PatternError> PatternParser::add_part(std::u32string prefix,
                                                          const Token* name_token,
                                                          const Token* regexp_or_wildcard_token,
                                                          std::u32string suffix,
                                                          const Token* modifier_token) {
    PartModifier modifier = PartModifier::None;
    if (modifier_token) {
        if (modifier_token->value == U"?")
            modifier = PartModifier::Optional;
        else if (modifier_token->value == U"*")
            modifier = PartModifier::ZeroOrMore;
        else if (modifier_token->value == U"+")
            modifier = PartModifier::OneOrMore;
    }
    // "{foo}": plain text, joined with the text around it.
    if (!name_token && !regexp_or_wildcard_token && modifier == PartModifier::None) {
        // Only the prefix matters here: with no group in the braces, the first consume_text call
        // in run() has already taken all the text and the suffix is empty.
        pending_fixed_value_ += prefix;
        return {};
    }
    if (auto added = maybe_add_part_from_pending_fixed_value(); !added)
        return added;
    // "{foo}?": fixed text with a modifier is a part of its own.
    if (!name_token && !regexp_or_wildcard_token) {
        // Empty braces with a modifier add no part, but the flush above has already happened, so
        // in "a{}?b" the "a" and "b" stay separate parts.
        if (prefix.empty())
            return {};
        auto encoded = encode(prefix);
        if (!encoded)
            return std::unexpected(encoded.error());
        parts_.push_back({PartType::FixedText, std::move(*encoded), modifier, {}, {}, {}});
        return {};
    }
    // The group's regular expression decides its type, so that "(.*)" equals "*".
    std::string regexp_value;
    if (!regexp_or_wildcard_token)
        regexp_value = segment_wildcard_regexp_;
    else if (regexp_or_wildcard_token->type == TokenType::Asterisk)
        regexp_value = full_wildcard_regexp_value;
    else
        regexp_value = base::utf8::encode(regexp_or_wildcard_token->value);
    PartType type = PartType::Regexp;
    // The test is on exact spelling. With delimiter "/" the generated expression is "[^\/]+?", so
    // a group whose value is "[^/]+?" without the backslash remains a Regexp part. The value is
    // cleared for both wildcards because the type alone describes them.
    if (regexp_value == segment_wildcard_regexp_) {
        type = PartType::SegmentWildcard;
        regexp_value.clear();
    } else if (regexp_value == full_wildcard_regexp_value) {
        type = PartType::FullWildcard;
        regexp_value.clear();
    }
    // The name is the given one, or the next number.
    std::string name;
    if (name_token) {
        name = base::utf8::encode(name_token->value);
    } else {
        name = std::to_string(next_numeric_name_);
        ++next_numeric_name_;
    }
    // Given and numbered names share one set, so a name can occur only once in the whole pattern.
    if (!names_.insert(name).second)
        return std::unexpected(PatternError::DuplicateGroupName);
    // Prefix and suffix are encoded separately from each other and from the surrounding text, as
    // they belong to the group and repeat with its modifier.
    auto encoded_prefix = encode(prefix);
    if (!encoded_prefix)
        return std::unexpected(encoded_prefix.error());
    auto encoded_suffix = encode(suffix);
    if (!encoded_suffix)
        return std::unexpected(encoded_suffix.error());
    parts_.push_back({type, std::move(regexp_value), modifier, std::move(name),
                      std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
}

std::expected<PartList, PatternError> PatternParser::run() {
    while (index_ < tokens_.size()) {
        // Look for <prefix char><name><regexp or wildcard><modifier>.
        const Token* char_token = try_consume_token(TokenType::Char);
        const Token* name_token = try_consume_token(TokenType::Name);
        const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard_token(name_token);
        if (name_token || regexp_or_wildcard_token) {
            // A matching group: add its part now.
            std::u32string prefix;
            if (char_token)
                prefix = char_token->value;
            // A character other than the configured prefix code point is ordinary text before the
            // group. With prefix "/", "/:id" gives a group with prefix "/", while "a:id" gives the
            // text "a" and a group with no prefix.
            if (!prefix.empty() && (!options_.prefix_code_point ||
                                    prefix != std::u32string(1, *options_.prefix_code_point))) {
                pending_fixed_value_ += prefix;
                prefix.clear();
            }
            if (auto added = maybe_add_part_from_pending_fixed_value(); !added)
                return std::unexpected(added.error());
            const Token* modifier_token = try_consume_modifier_token();
            if (auto added = add_part(std::move(prefix), name_token, regexp_or_wildcard_token, {},
                                      modifier_token);
                !added)
                return std::unexpected(added.error());
            continue;
        }
        // No matching group: buffer fixed text.
        const Token* fixed_token = char_token;
        if (!fixed_token)
            fixed_token = try_consume_token(TokenType::EscapedChar);
        if (fixed_token) {
            pending_fixed_value_ += fixed_token->value;
            continue;
        }
        // Look for <open><prefix text><name><regexp or wildcard><suffix text><close><modifier>.
        if (try_consume_token(TokenType::Open)) {
            // Inside braces any text may be the prefix, whatever the options say: "{a:id}" gives
            // the group the prefix "a".
            std::u32string prefix = consume_text();
            name_token = try_consume_token(TokenType::Name);
            regexp_or_wildcard_token = try_consume_regexp_or_wildcard_token(name_token);
            std::u32string suffix = consume_text();
            // At most one group fits between the braces and they do not nest. In "{:a:b}" the
            // second name stands where Close is required, and the parse fails.
            if (!try_consume_token(TokenType::Close))
                return std::unexpected(PatternError::UnexpectedToken);
            const Token* modifier_token = try_consume_modifier_token();
            if (auto added = add_part(std::move(prefix), name_token, regexp_or_wildcard_token,
                                      std::move(suffix), modifier_token);
                !added)
                return std::unexpected(added.error());
            continue;
        }
        // Whatever token is left can only be End in a valid pattern. A modifier with nothing to
        // modify, such as the "+" in "a+", ends here as an error, while "a*" is read earlier as
        // text followed by a wildcard.
        if (auto added = maybe_add_part_from_pending_fixed_value(); !added)
            return std::unexpected(added.error());
        if (!try_consume_token(TokenType::End))
            return std::unexpected(PatternError::UnexpectedToken);
    }
    return std::move(parts_);
}

bool is_prefix_code_point(const Options& options, char32_t c) {
    return options.prefix_code_point && *options.prefix_code_point == c;
}

// Empty text and text that is not valid UTF-8 both give nullopt, which starts_with_name_code_point
// turns into false.
std::optional<char32_t> first_code_point(std::string_view text) {
    auto decoded = base::utf8::decode_without_bom_or_fail(text);
    if (!decoded || decoded->empty())
        return std::nullopt;
    return decoded->front();
}

bool starts_with_name_code_point(std::string_view text) {
    auto c = first_code_point(text);
    return c && is_valid_name_code_point(*c, false);
}

} // namespace

std::expected<PartList, PatternError> parse_pattern_string(std::string_view input,
                                                           const Options& options,
                                                           EncodingCallback encoding_callback) {
    // The limit applies to UTF-8 bytes, not code points, and is checked first so that an overlong
    // pattern is never decoded or tokenized.
    if (input.size() > max_pattern_length)
        return std::unexpected(PatternError::PatternTooLong);
    auto code_points = base::utf8::decode_without_bom_or_fail(input);
    if (!code_points)
        return std::unexpected(PatternError::InvalidUtf8);
    auto tokens = tokenize(*code_points, TokenizePolicy::Strict);
    if (!tokens)
        return std::unexpected(tokens.error());
    return PatternParser(std::move(*tokens), options, encoding_callback).run();
}

// Without a delimiter the result is "[^]+?", which in ECMAScript matches any code points. With
// delimiter "." it is "[^\.]+?".
std::string generate_segment_wildcard_regexp(const Options& options) {
    std::string result = "[^";
    if (options.delimiter_code_point) {
        std::string delimiter;
        base::utf8::append(delimiter, *options.delimiter_code_point);
        result += escape_regexp_string(delimiter);
    }
    result += "]+?";
    return result;
}

std::string_view modifier_to_string(PartModifier modifier) {
    switch (modifier) {
    case PartModifier::ZeroOrMore:
        return "*";
    case PartModifier::Optional:
        return "?";
    case PartModifier::OneOrMore:
        return "+";
    case PartModifier::None:
        break;
    }
    return "";
}

// Working byte by byte is fine for UTF-8, since the escaped characters are all ASCII and no byte
// of a multi-byte sequence falls in that range.
std::string escape_regexp_string(std::string_view input) {
    std::string result;
    for (char c : input) {
        switch (c) {
        case '.':
        case '+':
        case '*':
        case '?':
        case '^':
        case '$':
        case '{':
        case '}':
        case '(':
        case ')':
        case '[':
        case ']':
        case '|':
        case '/':
        case '\\':
            result.push_back('\\');
            break;
        default:
            break;
        }
        result.push_back(c);
    }
    return result;
}

// Escapes the characters with a meaning in pattern syntax, a different set from the one for
// regular expressions: ":" is escaped here, while "." and "/" are not.
std::string escape_pattern_string(std::string_view input) {
    std::string result;
    for (char c : input) {
        switch (c) {
        case '+':
        case '*':
        case '?':
        case ':':
        case '{':
        case '}':
        case '(':
        case ')':
        case '\\':
            result.push_back('\\');
            break;
        default:
            break;
        }
        result.push_back(c);
    }
    return result;
}

// Each part is written with a view of its neighbours, because the meaning of a short form depends
// on what stands next to it. The result is meant for parsing under the same options, since prefix
// and delimiter decide which forms can be shortened.
std::string generate_pattern_string(const PartList& parts, const Options& options) {
    std::string result;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const Part& part = parts[index];
        const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
        const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result += escape_pattern_string(part.value);
                continue;
            }
            result += "{";
            result += escape_pattern_string(part.value);
            result += "}";
            result += modifier_to_string(part.modifier);
            continue;
        }
        bool custom_name =
            part.name.empty() || !url::is_ascii_digit(static_cast<unsigned char>(part.name[0]));
        // Braces are needed for a suffix and for any prefix other than the configured one. With
        // prefix "/", a group "id" prefixed by "/" is written "/:id", and one prefixed by "a" is
        // written "{a:id}". The size test is in bytes, so a prefix outside ASCII is always put in
        // braces.
        bool needs_grouping =
            !part.suffix.empty() ||
            (!part.prefix.empty() &&
             !(part.prefix.size() == 1 &&
               is_prefix_code_point(options, static_cast<unsigned char>(part.prefix[0]))));
        // A bare ":name" followed by text that could continue the name, or by a numbered
        // group, must be grouped to keep its meaning.
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
            part.modifier == PartModifier::None && next && next->prefix.empty() &&
            next->suffix.empty()) {
            // A name "id" followed by the text "x" becomes "{:id}x", because ":idx" would be one
            // longer name. Before a numbered group the braces keep "(" or "*" from being taken as
            // the expression or modifier of this name.
            if (next->type == PartType::FixedText)
                needs_grouping = starts_with_name_code_point(next->value);
            else
                needs_grouping = !next->name.empty() &&
                                 url::is_ascii_digit(static_cast<unsigned char>(next->name[0]));
        }
        // A group right after a prefix code point would otherwise take it as its prefix.
        if (!needs_grouping && part.prefix.empty() && previous &&
            previous->type == PartType::FixedText && !previous->value.empty() &&
            is_prefix_code_point(options, static_cast<unsigned char>(previous->value.back())))
            needs_grouping = true;
        // The text "/" followed by a wildcard without a prefix comes out as "/{*}" when "/" is the
        // prefix code point, so the two parts stay apart.
        if (needs_grouping)
            result += "{";
        result += escape_pattern_string(part.prefix);
        if (custom_name) {
            result += ":";
            result += part.name;
        }
        if (part.type == PartType::Regexp) {
            result += "(";
            result += part.value;
            result += ")";
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            // An unnamed segment wildcard has no short form, so its expression is written out in
            // full. add_part compares it with the same generated string and gets the type back.
            result += "(";
            result += generate_segment_wildcard_regexp(options);
            result += ")";
        } else if (part.type == PartType::FullWildcard) {
            // The asterisk is used only where it cannot be read as a modifier of what precedes it.
            // After an unmodified group it could be, so ":a" followed by a numbered wildcard is
            // written "{:a}(.*)". A named wildcard needs the long form too, as ":a*" would repeat
            // the name.
            if (!custom_name && (!previous || previous->type == PartType::FixedText ||
                                 previous->modifier != PartModifier::None || needs_grouping ||
                                 !part.prefix.empty())) {
                result += "*";
            } else {
                result += "(";
                result += full_wildcard_regexp_value;
                result += ")";
            }
        }
        // The backslash ends the name: name "id" with suffix "x" becomes "{:id\x}". The other
        // group types need none, since a closing parenthesis or an asterisk already stands between
        // name and suffix.
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
            starts_with_name_code_point(part.suffix))
            result += "\\";
        result += escape_pattern_string(part.suffix);
        if (needs_grouping)
            result += "}";
        result += modifier_to_string(part.modifier);
    }
    return result;
}

} // namespace qovra::urlpattern
