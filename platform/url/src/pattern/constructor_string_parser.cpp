#include "url/pattern/constructor_string_parser.h"

#include "base/utf8.h"
#include "pattern/canonicalize.h"
#include "url/pattern/component.h"
#include "url/pattern/parser.h"
#include "url/pattern/tokenizer.h"

#include <cstddef>
#include <vector>

namespace qovra::urlpattern {

namespace {

// Init and Authority are look-ahead states without a field in the result: they scan until a
// delimiter settles what the text is, then rewind. Done has no field either.
enum class State {
    Init,
    Protocol,
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done,
};

// Good for one run, as the members are never reset. token_index_ and component_start_ count
// tokens, while Token::index is an offset into input_, so the tokens must come from that same
// input.
class ConstructorStringParser {
public:
    ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
        : input_(std::move(input)), tokens_(std::move(tokens)) {}

    std::expected<Init, PatternError> run();

private:
    std::optional<std::string>* component_for(State state) {
        switch (state) {
        case State::Protocol:
            return &result_.protocol;
        case State::Username:
            return &result_.username;
        case State::Password:
            return &result_.password;
        case State::Hostname:
            return &result_.hostname;
        case State::Port:
            return &result_.port;
        case State::Pathname:
            return &result_.pathname;
        case State::Search:
            return &result_.search;
        case State::Hash:
            return &result_.hash;
        default:
            // Init, Authority and Done land here. change_state dereferences the result unchecked,
            // so its own test must exclude the same three states.
            return nullptr;
        }
    }

    static bool is_one_of(State state, std::initializer_list<State> states) {
        for (State s : states)
            if (s == state)
                return true;
        return false;
    }

    void change_state(State new_state, std::size_t skip);

    // Goes back to the start of the current component, not of the input. The zero increment makes
    // the loop look at that first token again instead of stepping over it.
    void rewind() {
        token_index_ = component_start_;
        token_increment_ = 0;
    }

    void rewind_and_set_state(State state) {
        rewind();
        state_ = state;
    }

    // Looking ahead for "//" can ask for tokens past the end; those requests get the last token.
    const Token& get_safe_token(std::size_t index) const {
        if (index < tokens_.size())
            return tokens_[index];
        // The list always ends with the end token.
        return tokens_.back();
    }

    // The type test matters as much as the value: a ":" that opens a named group belongs to a Name
    // token and must not count as a delimiter, while an escaped one does.
    bool is_non_special_pattern_char(std::size_t index, char32_t value) const {
        const Token& token = get_safe_token(index);
        if (token.value.size() != 1 || token.value[0] != value)
            return false;
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
               token.type == TokenType::InvalidChar;
    }

    // The protocol, password and port tests for ":" are identical; the state in which run asks
    // gives the ":" its meaning.
    bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ':'); }
    bool next_is_authority_slashes() const {
        return is_non_special_pattern_char(token_index_ + 1, '/') &&
               is_non_special_pattern_char(token_index_ + 2, '/');
    }
    bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, '@'); }
    bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ':'); }
    bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ':'); }
    bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, '/'); }
    bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, '#'); }
    bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, '['); }
    bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, ']'); }
    bool is_group_open() const { return tokens_[token_index_].type == TokenType::Open; }
    bool is_group_close() const { return tokens_[token_index_].type == TokenType::Close; }

    bool is_search_prefix() const {
        if (is_non_special_pattern_char(token_index_, '?'))
            return true;
        // The value is compared without the type here, because a bare "?" can be a modifier token.
        // The token before it decides: in "/:id?" it modifies the group, in "/a?q" it starts the
        // search.
        if (tokens_[token_index_].value != U"?")
            return false;
        // A "?" that follows a group or a wildcard is its modifier, not the search prefix.
        if (token_index_ == 0)
            return true;
        const Token& previous = get_safe_token(token_index_ - 1);
        return previous.type != TokenType::Name && previous.type != TokenType::Regexp &&
               previous.type != TokenType::Close && previous.type != TokenType::Asterisk;
    }

    std::string make_component_string() const {
        const Token& token = tokens_[token_index_];
        // Cuts from input_ instead of joining token values, so escapes and groups stay as written.
        // The current token, the delimiter, is left out.
        std::size_t start = get_safe_token(component_start_).index;
        std::size_t end = token.index;
        if (end < start)
            return {};
        return base::utf8::encode(std::u32string_view(input_).substr(start, end - start));
    }

    // Must run while token_index_ is on the ":" and component_start_ on the protocol's first
    // token. The compiled component is dropped afterwards; only the flag is kept, and a pattern
    // that does not compile fails the whole parse.
    std::expected<void, PatternError> compute_protocol_matches_special_scheme_flag() {
        auto protocol =
            compile_component(make_component_string(), canonicalize_protocol, default_options());
        if (!protocol)
            return std::unexpected(protocol.error());
        if (protocol_component_matches_special_scheme(*protocol))
            protocol_matches_special_scheme_ = true;
        return {};
    }

    std::u32string input_;
    std::vector<Token> tokens_;
    Init result_;
    std::size_t component_start_ = 0;
    std::size_t token_index_ = 0;
    // 1 for a plain step; 0 once a rewind or state change has already put token_index_ on the
    // token to read next.
    std::size_t token_increment_ = 1;
    std::size_t group_depth_ = 0;
    long hostname_ipv6_bracket_depth_ = 0; // may go below zero on a stray "]"
    bool protocol_matches_special_scheme_ = false;
    State state_ = State::Init;
};

void ConstructorStringParser::change_state(State new_state, std::size_t skip) {
    // 1. Keep the component the parser was in.
    if (state_ != State::Init && state_ != State::Authority && state_ != State::Done)
        *component_for(state_) = make_component_string();
    // 2. Skipping over components gives them their defaults.
    if (state_ != State::Init && new_state != State::Done) {
        // In "data:foo" the step from Protocol to Pathname sets the hostname to "", so it counts
        // as given and empty, not as absent.
        if (is_one_of(state_,
                      {State::Protocol, State::Authority, State::Username, State::Password}) &&
            is_one_of(new_state, {State::Port, State::Pathname, State::Search, State::Hash}) &&
            !result_.hostname)
            result_.hostname = "";
        if (is_one_of(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                               State::Hostname, State::Port}) &&
            is_one_of(new_state, {State::Search, State::Hash}) && !result_.pathname)
            result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
        if (is_one_of(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                               State::Hostname, State::Port, State::Pathname}) &&
            new_state == State::Hash && !result_.search)
            result_.search = "";
    }
    // 3. Move on.
    state_ = new_state;
    // The skip drops the delimiter from the next component. A pathname is entered with 0, as its
    // "/" is part of it.
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
}

std::expected<Init, PatternError> ConstructorStringParser::run() {
    while (token_index_ < tokens_.size()) {
        token_increment_ = 1;
        // Tested before the groups, so that an unclosed "{" cannot swallow the end token and lose
        // the last component.
        if (tokens_[token_index_].type == TokenType::End) {
            if (state_ == State::Init) {
                // No protocol: a relative pattern, starting at the hash, the search or the path.
                rewind();
                if (is_hash_prefix())
                    change_state(State::Hash, 1);
                else if (is_search_prefix())
                    change_state(State::Search, 1);
                else
                    change_state(State::Pathname, 0);
                token_index_ += token_increment_;
                continue;
            }
            if (state_ == State::Authority) {
                // No "@": there is no username or password.
                rewind_and_set_state(State::Hostname);
                token_index_ += token_increment_;
                continue;
            }
            change_state(State::Done, 0);
            break;
        }
        // Code points inside "{...}" never end a component.
        if (is_group_open()) {
            ++group_depth_;
            token_index_ += token_increment_;
            continue;
        }
        if (group_depth_ > 0) {
            if (is_group_close()) {
                // No continue here: the closing token goes on to the switch, matches no delimiter
                // there and is stepped over.
                --group_depth_;
            } else {
                token_index_ += token_increment_;
                continue;
            }
        }
        switch (state_) {
        case State::Init:
            // The first ":" only proves that there is a protocol; its text is collected on the
            // second pass.
            if (is_protocol_suffix())
                rewind_and_set_state(State::Protocol);
            break;
        case State::Protocol:
            if (is_protocol_suffix()) {
                // The protocol is compiled now: a special scheme implies an authority.
                if (auto computed = compute_protocol_matches_special_scheme_flag(); !computed)
                    return std::unexpected(computed.error());
                State next_state = State::Pathname;
                std::size_t skip = 1;
                if (next_is_authority_slashes()) {
                    next_state = State::Authority;
                    // Three tokens: the ":" and both slashes.
                    skip = 3;
                } else if (protocol_matches_special_scheme_) {
                    // Without slashes only the ":" is skipped, so "https:example.com" still has a
                    // hostname, while "data:foo" goes straight to the pathname.
                    next_state = State::Authority;
                }
                change_state(next_state, skip);
            }
            break;
        case State::Authority:
            // A ":" is ignored here, since it could precede a password or a port. Only a later "@"
            // tells: "u:p@h" is read again from "u" as Username.
            if (is_identity_terminator())
                rewind_and_set_state(State::Username);
            else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
                rewind_and_set_state(State::Hostname);
            break;
        case State::Username:
            if (is_password_prefix())
                change_state(State::Password, 1);
            else if (is_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Password:
            if (is_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Hostname:
            // In "[::1]:80" the depth is 1 at the inner colons, so they stay in the hostname; back
            // at 0, the last ":" starts the port.
            if (is_ipv6_open())
                ++hostname_ipv6_bracket_depth_;
            else if (is_ipv6_close())
                --hostname_ipv6_bracket_depth_;
            else if (is_port_prefix() && hostname_ipv6_bracket_depth_ == 0)
                change_state(State::Port, 1);
            else if (is_pathname_start())
                change_state(State::Pathname, 0);
            else if (is_search_prefix())
                change_state(State::Search, 1);
            else if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Port:
            if (is_pathname_start())
                change_state(State::Pathname, 0);
            else if (is_search_prefix())
                change_state(State::Search, 1);
            else if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Pathname:
            if (is_search_prefix())
                change_state(State::Search, 1);
            else if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Search:
            if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Hash:
        case State::Done:
            break;
        }
        token_index_ += token_increment_;
    }
    // A hostname without a port means the default port.
    if (result_.hostname && !result_.port)
        result_.port = "";
    return result_;
}

} // namespace

std::expected<Init, PatternError> parse_constructor_string(std::string_view input) {
    // Counts UTF-8 bytes, not code points, and comes before any decoding or tokenizing work.
    if (input.size() > max_pattern_length)
        return std::unexpected(PatternError::PatternTooLong);
    auto code_points = base::utf8::decode_without_bom_or_fail(input);
    if (!code_points)
        return std::unexpected(PatternError::InvalidUtf8);
    auto tokens = tokenize(*code_points, TokenizePolicy::Lenient);
    if (!tokens)
        return std::unexpected(tokens.error());
    return ConstructorStringParser(std::move(*code_points), std::move(*tokens)).run();
}

} // namespace qovra::urlpattern
