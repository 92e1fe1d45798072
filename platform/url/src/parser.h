// The basic URL parser: its state machine, one function per state.
#pragma once

#include "url/url.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qovra::url {

class Parser {
public:
    // The basic URL parser on UTF-8 `input`, whose ill-formed sequences read as U+FFFD. Without
    // a state override it starts from a fresh URL record (the given `url` is overwritten) and
    // trims the input; with one it edits `url` in place the way the standard's setters need,
    // including the edits a later step's failure leaves behind. A plain early return of the
    // standard counts as success.
    static std::expected<void, ParseError> run(std::string_view input, const Url* base, Url& url,
                                               StateOverride state_override);

private:
    enum class State {
        SchemeStart,
        Scheme,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        Authority,
        Host,
        Hostname,
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };

    // After a state's steps for one code point the machine goes on, or stops where the standard
    // says "return" (which only happens with a state override), or the parse fails.
    enum class Step { Continue, Return };
    using StepResult = std::expected<Step, ParseError>;

    Parser(const Url* base, Url& url, std::optional<State> state_override);

    std::expected<void, ParseError> run_state_machine();
    StepResult run_state(char32_t c);

    StepResult scheme_start_state(char32_t c);
    StepResult scheme_state(char32_t c);
    StepResult no_scheme_state(char32_t c);
    StepResult special_relative_or_authority_state(char32_t c);
    StepResult path_or_authority_state(char32_t c);
    StepResult relative_state(char32_t c);
    StepResult relative_slash_state(char32_t c);
    StepResult special_authority_slashes_state(char32_t c);
    StepResult special_authority_ignore_slashes_state(char32_t c);
    StepResult authority_state(char32_t c);
    StepResult host_state(char32_t c);
    StepResult port_state(char32_t c);
    StepResult file_state(char32_t c);
    StepResult file_slash_state(char32_t c);
    StepResult file_host_state(char32_t c);
    StepResult path_start_state(char32_t c);
    StepResult path_state(char32_t c);
    StepResult opaque_path_state(char32_t c);
    StepResult query_state(char32_t c);
    StepResult fragment_state(char32_t c);

    // "remaining": the code points after the pointer.
    std::u32string_view remaining() const;
    bool remaining_starts_with(char32_t c) const;
    // The code points from the pointer to the end of the input.
    std::u32string_view from_pointer() const;

    void set_scheme(std::string scheme);
    // "shorten url's path".
    void shorten_path();
    // A host parsed from the buffer, with the URL's own specialness.
    std::expected<std::string, ParseError> parse_buffer_as_host() const;

    const Url* base_;
    Url& url_;
    std::optional<State> state_override_;
    State state_;
    // Whether url's scheme is special, kept current as the scheme changes: nearly every state
    // asks.
    bool special_;
    std::u32string input_;
    std::ptrdiff_t pointer_ = 0;
    std::u32string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

} // namespace qovra::url
